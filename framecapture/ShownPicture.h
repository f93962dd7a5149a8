// A decoded picture as it is shown: turned as its stream says, with its
// pixels' own width, and fitted into a box without changing its shape.
#pragma once

#include <cstdint>
#include <vector>

#include "framecapture/DisplayOrientation.h"
#include "framecapture/FfmpegOwners.h"
#include "platform/Win32.h"

namespace framecapture {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The shown picture's size whose longer side is longestSide (> 0): a stored
// picture of storedWidth x storedHeight, each pixel sampleAspect as wide as
// high, sides swapped when the orientation turns it. The shorter side is
// rounded and at least 1. A picture without a size gives a square.
PictureSize FitShownPicture(int storedWidth, int storedHeight, AVRational sampleAspect,
                            DisplayOrientation orientation, int longestSide);

// The picture as shown at width x height: rows of 3 * width bytes (blue,
// green, red), top row first. The stored picture is scaled to the turned
// size first, then the few pixels of the result are turned, which gives the
// same picture as turning the large one first. E_FAIL when the conversion
// cannot be set up.
[[nodiscard]] HRESULT ScaleShownPicture(const AVFrame* picture, DisplayOrientation orientation,
                                        int width, int height, std::vector<uint8_t>* pixels);

}  // namespace framecapture
