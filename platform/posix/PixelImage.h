// The pixel memory behind the drawing layer: 24-bit blue-green-red pixels in
// rows padded to a multiple of 4 bytes, as a device-independent bitmap keeps
// them, stored top row first or bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class PixelImage {
 public:
  static constexpr int kBytesPerPixel = 3;

  PixelImage() = default;

  // Bytes of one row of `width` pixels, padded to 4; 0 when width is not
  // positive or a row would not fit in 32 bits.
  static size_t StrideFor(int width);

  // A black image. False (and *image left as it was) when a side is not
  // positive or the pixel bytes would exceed kMaxBytes; throws std::bad_alloc
  // when memory runs out, so callers at the C interface catch it.
  static bool Allocate(int width, int height, bool topRowFirst, PixelImage* image);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool TopRowFirst() const { return topRowFirst_; }
  size_t Stride() const { return stride_; }
  bool Empty() const { return bytes_.empty(); }

  // Row y counted from the top of the picture, whatever the storage order.
  uint8_t* Row(int yFromTop);
  const uint8_t* Row(int yFromTop) const;
  uint8_t* Bits() { return bytes_.data(); }
  const uint8_t* Bits() const { return bytes_.data(); }

  // Copies the width x height pixels at (sourceX, sourceY) of source to
  // (x, y) of this image, both counted from the top left; whatever falls
  // outside either image is left out.
  void CopyFrom(const PixelImage& source, int sourceX, int sourceY, int x, int y, int width, int height);

  // The largest pixel memory handed out; a DIB's size is a signed 32-bit value.
  static constexpr size_t kMaxBytes = 0x7FFFFFFF;

 private:
  int width_ = 0;
  int height_ = 0;
  bool topRowFirst_ = true;
  size_t stride_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace platform
