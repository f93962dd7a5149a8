/*
 * Judges a picture from its luma alone: points spread evenly over it are read, brought to one
 * scale whatever their bit depth and range, and gathered in a single pass into sums and a count of
 * bright points. The flatness test comes first, then the darkness test. Layouts the sampling
 * cannot read are accepted unsampled.
 */
#include "framecapture/PictureContent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framecapture/FrameColour.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace framecapture {

namespace {

// The luma sample at (x, y) on a 0..1 scale of its bit depth; data in the
// plane's own layout (8 bits a byte, or more in native-endian 16-bit words).
double LumaAt(const AVFrame* picture, const AVComponentDescriptor& luma, int x, int y) {
  // Signed arithmetic, since linesize is negative for pictures stored bottom-up.
  const uint8_t* row = picture->data[luma.plane] + static_cast<ptrdiff_t>(picture->linesize[luma.plane]) * y;
  const uint8_t* sample = row + static_cast<ptrdiff_t>(luma.step) * x + luma.offset;
  unsigned value;
  if (luma.depth + luma.shift <= 8) {
    value = *sample;
  } else {
    uint16_t word;
    memcpy(&word, sample, sizeof word);
    value = word;
  }
  // Ten-bit samples kept in a word's high bits have shift 6: 0x8000 becomes 512, then 512 / 1023.
  value = (value >> luma.shift) & ((1u << luma.depth) - 1);
  return static_cast<double>(value) / ((1u << luma.depth) - 1);
}

}  // namespace

bool IsWorthShowing(const AVFrame* picture) {
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  if (format == nullptr || picture->width <= 0 || picture->height <= 0) return true;
  // In these layouts component 0 is not luma, or its samples are not the plain native values
  // LumaAt reads.
  if ((format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                        AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BE)) != 0 ||
      format->nb_components == 0)
    return true;
  const AVComponentDescriptor& luma = format->comp[0];
  // Full range: the J formats and frames tagged so.
  const bool fullRange = RangeOf(picture) == AVCOL_RANGE_JPEG || strncmp(format->name, "yuvj", 4) == 0 ||
                         format->nb_components <= 2;  // grey formats span the whole range
  const double black = fullRange ? 0.0 : 16.0 / 255.0;
  const double white = fullRange ? 1.0 : 235.0 / 255.0;

  const int columns = std::min(picture->width, PictureContentRule::kGridSide);
  const int rows = std::min(picture->height, PictureContentRule::kGridSide);
  double sum = 0, squares = 0;
  int bright = 0;
  for (int j = 0; j < rows; ++j) {
    // The middle of band j: 1080 lines in 64 rows give y = 8 first and 1071 last, so y stays below
    // the height.
    const int y = static_cast<int>((static_cast<int64_t>(2 * j + 1) * picture->height) / (2 * rows));
    for (int i = 0; i < columns; ++i) {
      const int x = static_cast<int>((static_cast<int64_t>(2 * i + 1) * picture->width) / (2 * columns));
      const double level =
          std::clamp((LumaAt(picture, luma, x, y) - black) / (white - black), 0.0, 1.0) * 255.0;
      sum += level;
      squares += level * level;
      if (level > PictureContentRule::kDarkLevel) ++bright;
    }
  }
  const double count = static_cast<double>(columns) * rows;
  const double mean = sum / count;
  // Rounding can leave a flat picture's variance just below zero, whose square root would be NaN
  // and pass the flatness test.
  const double deviation = std::sqrt(std::max(0.0, squares / count - mean * mean));
  if (deviation < PictureContentRule::kFlatDeviation) return false;
  // On a full grid of 4096 points the share is 81.92, so 82 bright points are needed.
  return bright >= PictureContentRule::kBrightShare * count;
}

}  // namespace framecapture
