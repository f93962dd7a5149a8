#include "framecapture/FrameFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace framecapture {

namespace {

constexpr double kLargestSide = std::numeric_limits<int32_t>::max();

// A side held within 1 .. INT32_MAX: a hostile pixel aspect of 65535:1 on a
// wide stream must not overflow the size.
int Side(double pixels) { return static_cast<int>(std::clamp(std::round(pixels), 1.0, kLargestSide)); }

}  // namespace

FrameSize DisplayedSize(int storedWidth, int storedHeight, int pixelAspectNumerator,
                        int pixelAspectDenominator, bool transposed) {
  double aspect = 1.0;
  if (pixelAspectNumerator > 0 && pixelAspectDenominator > 0)
    aspect = static_cast<double>(pixelAspectNumerator) / pixelAspectDenominator;
  const int width = Side(static_cast<double>(storedWidth) * aspect);
  const int height = Side(storedHeight);
  return transposed ? FrameSize{height, width} : FrameSize{width, height};
}

FrameSize FitInBox(FrameSize shown, int boxWidth, int boxHeight) {
  if (shown.width < 1 || shown.height < 1) return {boxWidth, boxHeight};
  // Compared as products, so that equal shapes give the box exactly.
  const double wide = static_cast<double>(shown.width) * boxHeight;
  const double tall = static_cast<double>(shown.height) * boxWidth;
  if (wide >= tall)
    return {boxWidth, std::min(boxHeight, Side(static_cast<double>(boxWidth) * shown.height / shown.width))};
  return {std::min(boxWidth, Side(static_cast<double>(boxHeight) * shown.width / shown.height)), boxHeight};
}

}  // namespace framecapture
