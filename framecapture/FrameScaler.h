// Converts a decoded picture to the delivered layout: width x height pixels
// of blue, green, red bytes, rows of exactly 3 * width bytes, top row first.
#pragma once

#include <cstdint>
#include <vector>

#include "framecapture/FfmpegOwners.h"
#include "platform/Win32.h"

namespace framecapture {

// Scales the whole picture to width x height (no cropping, no aspect
// correction: the caller asked for that size) with bicubic filtering,
// honouring the picture's colour matrix and range (BT.601 when untagged); HDR and BT.2020 pictures are turned
// into BT.709 SDR (WideColour.h). *pixels is resized to
// 3 * width * height. E_FAIL when the conversion cannot be set up.
[[nodiscard]] HRESULT ScaleToBgr(const AVFrame* picture, int width, int height, std::vector<uint8_t>* pixels);

}  // namespace framecapture
