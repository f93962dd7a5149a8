#include "framecapture/ShownPicture.h"

#include <algorithm>
#include <cmath>

#include "framecapture/FrameScaler.h"

namespace framecapture {

PictureSize FitShownPicture(int storedWidth, int storedHeight, AVRational sampleAspect,
                            DisplayOrientation orientation, int longestSide) {
  if (storedWidth <= 0 || storedHeight <= 0 || sampleAspect.num <= 0 || sampleAspect.den <= 0)
    return {longestSide, longestSide};
  // In double: a hostile aspect of 2^31 to 1 times a side of 2^16 still fits.
  double shownWidth = static_cast<double>(storedWidth) * sampleAspect.num / sampleAspect.den;
  double shownHeight = storedHeight;
  if (orientation.transposed) std::swap(shownWidth, shownHeight);
  const auto shorter = [longestSide](double side, double longer) {
    const double fitted = std::round(side * longestSide / longer);
    return static_cast<int>(std::clamp(fitted, 1.0, static_cast<double>(longestSide)));
  };
  if (shownWidth >= shownHeight) return {longestSide, shorter(shownHeight, shownWidth)};
  return {shorter(shownWidth, shownHeight), longestSide};
}

HRESULT ScaleShownPicture(const AVFrame* picture, DisplayOrientation orientation, int width,
                          int height, std::vector<uint8_t>* pixels) {
  const int storedWidth = orientation.transposed ? height : width;
  const int storedHeight = orientation.transposed ? width : height;
  const HRESULT scaled = ScaleToBgr(picture, storedWidth, storedHeight, pixels);
  if (FAILED(scaled) || orientation.IsUpright()) return scaled;
  *pixels = Orient(*pixels, storedWidth, storedHeight, orientation);
  return S_OK;
}

}  // namespace framecapture
