// DibBitmap over the real GDI: a frame copied in with SetPixels and blitted
// from a memory DC arrives whole in another DIB section, for every row
// padding (widths 160 to 163 leave 0 to 3 bytes of padding per 24-bit row).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Win32.h"
#include "thumbnailer/DibBitmap.h"
#include "thumbnailer/GdiOwners.h"

namespace {

constexpr int32_t kHeight = 7;

// Rows of 3 x width bytes, top row first, each byte telling its place.
std::vector<BYTE> MakeFrame(int32_t width) {
  std::vector<BYTE> frame(static_cast<size_t>(width) * kHeight * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7 + i / 251);
  return frame;
}

class GdiDibBitmapTest : public testing::TestWithParam<int32_t> {};

TEST_P(GdiDibBitmapTest, BlittedFrameArrivesWhole) {
  const int32_t width = GetParam();
  const std::vector<BYTE> frame = MakeFrame(width);
  DibBitmap source(true);
  ASSERT_TRUE(source.SetPixels(width, kHeight, 24, frame.data(), true));

  DibBitmap target(true);
  ASSERT_TRUE(target.CreateDib(true, width, kHeight, 24));
  ScopedMemoryDc from(CreateCompatibleDC(nullptr));
  ScopedMemoryDc to(CreateCompatibleDC(nullptr));
  ASSERT_NE(from.Get(), nullptr);
  ASSERT_NE(to.Get(), nullptr);
  {
    ScopedSelection fromSelection(from.Get(), source.Bitmap());
    ScopedSelection toSelection(to.Get(), target.Bitmap());
    ASSERT_TRUE(BitBlt(to.Get(), 0, 0, width, kHeight, from.Get(), 0, 0, SRCCOPY));
    ASSERT_TRUE(GdiFlush());
  }
  // Read back top row first; DIB rows are padded to 4 bytes, the frame's are
  // not.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const size_t stride = (rowBytes + 3) & ~static_cast<size_t>(3);
  std::vector<BYTE> arrived(stride * kHeight);
  BITMAPINFO topDown = {};
  topDown.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  topDown.bmiHeader.biWidth = width;
  topDown.bmiHeader.biHeight = -kHeight;
  topDown.bmiHeader.biPlanes = 1;
  topDown.bmiHeader.biBitCount = 24;
  topDown.bmiHeader.biCompression = BI_RGB;
  ASSERT_EQ(GetDIBits(to.Get(), target.Bitmap(), 0, kHeight, arrived.data(), &topDown, DIB_RGB_COLORS),
            kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    const std::vector<BYTE> expected(frame.begin() + y * rowBytes, frame.begin() + (y + 1) * rowBytes);
    const std::vector<BYTE> row(arrived.begin() + y * stride, arrived.begin() + y * stride + rowBytes);
    EXPECT_EQ(row, expected) << "row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, GdiDibBitmapTest, testing::Values(160, 161, 162, 163));

}  // namespace
