// Whether a decoded picture is worth showing as the video's thumbnail: not
// nearly one flat colour (a fade, a title card) and not nearly black.
//
// The luma plane is sampled on a grid of at most kGridSide x kGridSide
// points and put on a 0..255 scale (limited-range black 16 and white 235
// become 0 and 255). Nearly uniform: the samples' standard deviation is
// below kFlatDeviation. Nearly black: fewer than kBrightShare of them lie
// above kDarkLevel. Pictures without a luma plane (RGB formats) count as
// worth showing.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace framecapture {

struct PictureContentRule {
  static constexpr int kGridSide = 64;
  static constexpr double kFlatDeviation = 6.0;
  static constexpr double kDarkLevel = 32.0;
  static constexpr double kBrightShare = 0.02;
};

bool IsWorthShowing(const AVFrame* picture);

}  // namespace framecapture
