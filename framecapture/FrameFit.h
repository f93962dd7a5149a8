// The size of a frame that keeps the picture's displayed shape inside a box.
#pragma once

#include <cstdint>

namespace framecapture {

struct FrameSize {
  int width = 0;
  int height = 0;
};

// The stored picture's shape as shown, in pixels: its width times the pixel
// aspect (pixelAspectNumerator / pixelAspectDenominator; a ratio that is not
// positive counts as square pixels), its height, the two swapped when the
// picture is turned on its side. Each side at least 1 and at most INT32_MAX,
// whatever the stream claims.
FrameSize DisplayedSize(int storedWidth, int storedHeight, int pixelAspectNumerator,
                        int pixelAspectDenominator, bool transposed);

// The largest size of shown's shape within boxWidth x boxHeight (both > 0):
// one side equal to the box's, the other rounded to the nearest pixel and at
// least 1. A shown size with a side below 1 fills the box.
FrameSize FitInBox(FrameSize shown, int boxWidth, int boxHeight);

}  // namespace framecapture
