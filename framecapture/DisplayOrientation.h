// How a stream's pictures are turned for display: the display matrix of the
// container (ISO/IEC 14496-12 track matrix, FFmpeg's display-matrix side
// data) reduced to the eight turns and reflections that keep the picture's
// rows and columns (0, 90, 180, 270 degrees, each with or without a mirror).
#pragma once

#include <cstdint>
#include <vector>

#include "framecapture/FfmpegOwners.h"

namespace framecapture {

// A displayed pixel (x, y) shows the stored pixel found by: (u, v) = (y, x)
// when transposed, else (x, y); then column u, or width - 1 - u when
// mirrorColumns; row v, or height - 1 - v when mirrorRows (width and height
// of the stored picture).
struct DisplayOrientation {
  bool transposed = false;
  bool mirrorColumns = false;
  bool mirrorRows = false;

  bool IsUpright() const { return !transposed && !mirrorColumns && !mirrorRows; }
};

// From a 3x3 display matrix of 16.16 and 2.30 fixed-point numbers in
// FFmpeg's order; a matrix that turns by another angle, or none, is upright.
DisplayOrientation OrientationFromMatrix(const int32_t* matrix);

// The stream's display matrix, else the frame's (H.264 and HEVC can carry
// one in the bitstream).
DisplayOrientation OrientationOf(const AVStream* stream, const AVFrame* frame);

// Turns rows of 3 * width bytes, height rows (the stored picture), into the
// displayed picture; its width is height when transposed.
std::vector<uint8_t> Orient(const std::vector<uint8_t>& stored, int width, int height,
                            DisplayOrientation orientation);

}  // namespace framecapture
