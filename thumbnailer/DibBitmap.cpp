#include "thumbnailer/DibBitmap.h"

#include <cstring>

#include "common/MemoryBuffer.h"

namespace {

// The process-wide pair and the number of DibBitmaps using it.
LONG volatile sharedUserCount = 0;
ScopedMemoryDc sharedDc1;
ScopedMemoryDc sharedDc2;

void CreateScreenCompatiblePair(ScopedMemoryDc* dc1, ScopedMemoryDc* dc2) {
  ScopedWindowDc screen(nullptr);
  dc1->Reset(CreateCompatibleDC(screen.Get()));
  dc2->Reset(CreateCompatibleDC(screen.Get()));
}

BITMAPINFO DescribeDib(int32_t width, int32_t height, int32_t bitsPerPixel) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A DIB row is padded to a multiple of 4 bytes.
int64_t DibStride(int32_t width, int32_t bitsPerPixel) {
  return (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

// Copies height rows of rowBytes each into *padded at the distance of a DIB
// row, for rows whose length is no multiple of 4 (a 161-pixel frame row is
// 483 bytes); handed over unchanged, they would be read skewed and past the
// end of the frame.
bool PadRows(const void* pixels, int64_t rowBytes, int64_t stride, int32_t height, MemoryBuffer* padded) {
  if (FAILED(padded->Resize(static_cast<uint64_t>(stride) * static_cast<uint64_t>(height),
                            ResizeFlags::kZeroFill)))
    return false;
  const BYTE* from = static_cast<const BYTE*>(pixels);
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(padded->Data() + row * stride, from + row * rowBytes, static_cast<size_t>(rowBytes));
  return true;
}

}  // namespace

DibBitmap::DibBitmap(bool ownDCs) : ownDCs_(ownDCs) {
  if (ownDCs_) {
    CreateScreenCompatiblePair(&ownDc1_, &ownDc2_);
  } else if (InterlockedIncrement(&sharedUserCount) == 1) {
    CreateScreenCompatiblePair(&sharedDc1, &sharedDc2);
  }
}

DibBitmap::~DibBitmap() {
  if (!ownDCs_ && InterlockedDecrement(&sharedUserCount) == 0) {
    sharedDc1.Reset();
    sharedDc2.Reset();
  }
}

HDC DibBitmap::Dc1() const { return ownDCs_ ? ownDc1_.Get() : sharedDc1.Get(); }

HDC DibBitmap::Dc2() const { return ownDCs_ ? ownDc2_.Get() : sharedDc2.Get(); }

bool DibBitmap::CreateDib(bool withoutScreenDC, int32_t width, int32_t height, int32_t bitsPerPixel) {
  bitmap_.Reset();
  bits_ = nullptr;
  // Negative: rows top first. Written so that no height overflows on negation.
  info_ = DescribeDib(width, height < 0 ? height : -height, bitsPerPixel);
  void* bits = nullptr;
  if (withoutScreenDC) {
    bitmap_.Reset(CreateDIBSection(nullptr, &info_, DIB_RGB_COLORS, &bits, nullptr, 0));
  } else {
    ScopedWindowDc screen(nullptr);
    bitmap_.Reset(CreateDIBSection(screen.Get(), &info_, DIB_RGB_COLORS, &bits, nullptr, 0));
  }
  bits_ = static_cast<BYTE*>(bits);
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  return bitmap_.Get() != nullptr;
}

bool DibBitmap::SetPixels(int32_t width, int32_t height, int32_t bitsPerPixel, const void* pixels,
                          bool topRowFirst) {
  if (bitmap_.Get() == nullptr && !CreateDib(false, width, height, bitsPerPixel)) return false;
  const int64_t rowBytes = static_cast<int64_t>(width) * bitsPerPixel / 8;
  const int64_t stride = DibStride(width, bitsPerPixel);
  MemoryBuffer padded;
  if (rowBytes != stride) {
    if (!PadRows(pixels, rowBytes, stride, height, &padded)) return false;
    pixels = padded.Data();
  }
  ScopedSelection selection(Dc2(), bitmap_.Get());
  BITMAPINFO source = DescribeDib(width, topRowFirst ? -height : height, bitsPerPixel);
  source.bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);
  SetDIBits(Dc2(), bitmap_.Get(), 0, static_cast<UINT>(height), pixels, &source, DIB_RGB_COLORS);
  return true;
}
