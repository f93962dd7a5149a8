#include "platform/posix/PixelImage.h"

#include <algorithm>
#include <cstring>

namespace platform {

size_t PixelImage::StrideFor(int width) {
  if (width <= 0) return 0;
  // Worked out in 64 bits so that a large width cannot wrap: width 5 needs 15 bytes and gets 16.
  const uint64_t stride = (static_cast<uint64_t>(width) * kBytesPerPixel + 3) / 4 * 4;
  return stride > kMaxBytes ? 0 : static_cast<size_t>(stride);
}

bool PixelImage::Allocate(int width, int height, bool topRowFirst, PixelImage* image) {
  const size_t stride = StrideFor(width);
  if (stride == 0 || height <= 0) return false;
  if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > kMaxBytes) return false;
  PixelImage made;
  made.bytes_.assign(stride * static_cast<size_t>(height), 0);
  made.width_ = width;
  made.height_ = height;
  made.topRowFirst_ = topRowFirst;
  made.stride_ = stride;
  *image = std::move(made);
  return true;
}

uint8_t* PixelImage::Row(int yFromTop) {
  // In a bottom-first image of height 10, row 0 is stored row 9. The caller keeps yFromTop within
  // [0, height).
  const int stored = topRowFirst_ ? yFromTop : height_ - 1 - yFromTop;
  return bytes_.data() + static_cast<size_t>(stored) * stride_;
}

const uint8_t* PixelImage::Row(int yFromTop) const { return const_cast<PixelImage*>(this)->Row(yFromTop); }

namespace {

// Moves one side of a copy inside [0, sourceSize) and [0, targetSize);
// the length may end up 0 or less, meaning nothing to copy.
void ClipSpan(int64_t* sourceStart, int64_t* targetStart, int64_t* length, int64_t sourceSize,
              int64_t targetSize) {
  // Cutting one start moves the other along with it: source -2, target 5, length 10 become 0, 7
  // and 8.
  if (*sourceStart < 0) {
    *targetStart -= *sourceStart;
    *length += *sourceStart;
    *sourceStart = 0;
  }
  if (*targetStart < 0) {
    *sourceStart -= *targetStart;
    *length += *targetStart;
    *targetStart = 0;
  }
  *length = std::min({*length, sourceSize - *sourceStart, targetSize - *targetStart});
}

}  // namespace

void PixelImage::CopyFrom(const PixelImage& source, int sourceX, int sourceY, int x, int y, int width,
                          int height) {
  int64_t fromX = sourceX, fromY = sourceY, toX = x, toY = y, columns = width, rows = height;
  ClipSpan(&fromX, &toX, &columns, source.width_, width_);
  ClipSpan(&fromY, &toY, &rows, source.height_, height_);
  if (columns <= 0 || rows <= 0) return;
  for (int64_t row = 0; row < rows; ++row) {
    const uint8_t* from = source.Row(static_cast<int>(fromY + row)) + fromX * kBytesPerPixel;
    uint8_t* to = Row(static_cast<int>(toY + row)) + toX * kBytesPerPixel;
    std::memmove(to, from, static_cast<size_t>(columns) * kBytesPerPixel);
  }
}

}  // namespace platform
