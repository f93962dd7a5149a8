// A decoded picture as it is shown: scaled to its shown size and turned as
// its stream says.
#pragma once

#include <cstdint>
#include <vector>

#include "framecapture/DisplayOrientation.h"
#include "framecapture/FfmpegOwners.h"
#include "platform/Win32.h"

namespace framecapture {

// The picture as shown at width x height: rows of 3 * width bytes (blue,
// green, red), top row first. The stored picture is scaled to the turned
// size first, then the few pixels of the result are turned, which gives the
// same picture as turning the large one first. E_FAIL when the conversion
// cannot be set up.
[[nodiscard]] HRESULT ScaleShownPicture(const AVFrame* picture, DisplayOrientation orientation, int width,
                                        int height, std::vector<uint8_t>* pixels);

}  // namespace framecapture
