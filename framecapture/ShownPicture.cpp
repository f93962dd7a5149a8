/*
 * Scales into the caller's buffer and, unless the picture is upright, replaces the contents with
 * the turned pixels.
 */
#include "framecapture/ShownPicture.h"

#include <algorithm>
#include <cmath>

#include "framecapture/FrameScaler.h"

namespace framecapture {

HRESULT ScaleShownPicture(const AVFrame* picture, DisplayOrientation orientation, int width, int height,
                          std::vector<uint8_t>* pixels) {
  // To show a transposed picture at 90 x 160, it is scaled to 160 x 90 before the turn.
  const int storedWidth = orientation.transposed ? height : width;
  const int storedHeight = orientation.transposed ? width : height;
  const HRESULT scaled = ScaleToBgr(picture, storedWidth, storedHeight, pixels);
  if (FAILED(scaled) || orientation.IsUpright()) return scaled;
  *pixels = Orient(*pixels, storedWidth, storedHeight, orientation);
  return S_OK;
}

}  // namespace framecapture
