/*
 * Exercises device contexts, bitmaps and copies between them, from the byte layout of a DIB to the
 * text a terminal receives. Small helpers build and check pictures whose bytes encode their
 * position, and KnownFrameDc supplies a ready source for the copy tests. The memory tests read the
 * DIB's bytes directly, while the console tests draw on a window DC whose picture reaches the
 * terminal when the DC is released. The counts of live objects cover more than one test's objects,
 * so they are compared with values taken beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Win32.h"
#include "platform/posix/ConsoleWindow.h"
#include "platform/posix/GdiTesting.h"
#include "tests/support/KnownFrame.h"
#include "tests/support/TerminalCapture.h"

namespace {

// The sign of the height carries the row order: positive stores the bottom row first, negative the
// top row first. The header fields not set here stay zero, including the image size, which may be
// zero for BI_RGB.
BITMAPINFO Describe(LONG width, LONG height) {
  BITMAPINFO info;
  std::memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A pixel whose bytes say where it is in the picture (y counted from the top).
uint8_t PixelByte(int x, int y, int channel) { return static_cast<uint8_t>(x * 7 + y * 50 + channel); }

// Stored rows of `stride` bytes in the given order, picture rows from the top.
std::vector<uint8_t> MakeRows(int width, int height, size_t stride, bool topRowFirst) {
  // Filling with 0xEE marks the padding. At 161 pixels a row has 483 picture bytes and one 0xEE
  // byte, so a copy that ignored the stride would slip by a byte per row.
  std::vector<uint8_t> bytes(stride * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    // Picture row y of a bottom-up image is stored at height - 1 - y: with three rows, row 0
    // starts at stride * 2.
    uint8_t* row = bytes.data() + stride * (topRowFirst ? y : height - 1 - y);
    for (int x = 0; x < width; ++x)
      for (int channel = 0; channel < 3; ++channel) row[x * 3 + channel] = PixelByte(x, y, channel);
  }
  return bytes;
}

// Every stored row of the DIB's memory holds the picture row it should.
void ExpectUpright(const uint8_t* bits, int width, int height, size_t stride, bool topRowFirst) {
  // Padding bytes are not compared. A failed ASSERT_EQ leaves only this helper, so the first wrong
  // byte is reported and the calling test goes on.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bits + stride * (topRowFirst ? y : height - 1 - y);
    for (int x = 0; x < width; ++x)
      for (int channel = 0; channel < 3; ++channel)
        ASSERT_EQ(row[x * 3 + channel], PixelByte(x, y, channel)) << x << "," << y;
  }
}

TEST(GdiTest, DibSectionRowsArePaddedAndSetDIBitsHonoursBothOrders) {
  struct Case {
    int width;
    size_t stride;
    bool dibTopRowFirst;
    bool sourceTopRowFirst;
  };
  // Each row is rounded up to a multiple of four bytes: 160 pixels take 480 bytes and need no
  // padding, 161 take 483 and become 484, 3 take 9 and become 12. Where the two orders differ,
  // SetDIBits has to reverse the rows.
  const Case cases[] = {
      {160, 480, true, true},  {161, 484, true, true},   {161, 484, true, false},
      {161, 484, false, true}, {161, 484, false, false}, {3, 12, false, false},
  };
  const int height = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " dib top first " << c.dibTopRowFirst
                                    << " source top first " << c.sourceTopRowFirst);
    const BITMAPINFO dibInfo = Describe(c.width, c.dibTopRowFirst ? -height : height);
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(nullptr, &dibInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    const std::vector<uint8_t> source = MakeRows(c.width, height, c.stride, c.sourceTopRowFirst);
    const BITMAPINFO sourceInfo = Describe(c.width, c.sourceTopRowFirst ? -height : height);
    EXPECT_EQ(SetDIBits(nullptr, dib, 0, height, source.data(), &sourceInfo, DIB_RGB_COLORS), height);
    // The memory behind bits belongs to the DIB, so it has to be read before DeleteObject.
    ExpectUpright(static_cast<uint8_t*>(bits), c.width, height, c.stride, c.dibTopRowFirst);
    EXPECT_TRUE(DeleteObject(dib));
  }
}

TEST(GdiTest, CreateDIBSectionRejectsWhatItCannotHold) {
  struct Case {
    const char* name;
    LONG width, height;
    WORD bitCount;
  };
  // 65536 x 65536 pixels of 3 bytes make 12 GiB, which is exactly 3 * 2^32, so a size computed in
  // 32 bits would wrap to zero and look small enough.
  const Case cases[] = {
      {"zero width", 0, 4, 24}, {"zero height", 4, 0, 24},          {"negative width", -4, 4, 24},
      {"32 bits", 4, 4, 32},    {"beyond 2 GiB", 65536, 65536, 24},
  };
  for (const Case& c : cases) {
    BITMAPINFO info = Describe(c.width, c.height);
    info.bmiHeader.biBitCount = c.bitCount;
    // Starts out non-null, so the null check below shows that the failing call cleared it.
    void* bits = &info;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
}

TEST(GdiTest, SelectionRulesAndEveryObjectReleasedOnce) {
  const int dcsBefore = platform::LiveDeviceContextCount();
  const int bitmapsBefore = platform::LiveBitmapCount();
  const HDC screen = GetDC(nullptr);
  const HDC first = CreateCompatibleDC(screen);
  const HDC second = CreateCompatibleDC(nullptr);
  const BITMAPINFO info = Describe(2, -2);
  void* bits = nullptr;
  const HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(dib, nullptr);
  // The three are the screen DC and the two memory DCs.
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 3);
  EXPECT_EQ(platform::LiveBitmapCount(), bitmapsBefore + 1);

  // A new memory DC already holds a stock bitmap, which SelectObject hands back; it is kept so
  // that the DIB can be taken out again.
  const HGDIOBJ stock = SelectObject(first, dib);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(second, dib), nullptr) << "already selected into another DC";
  EXPECT_EQ(SelectObject(screen, dib), nullptr) << "only memory DCs hold bitmaps";
  EXPECT_FALSE(DeleteObject(dib)) << "a selected bitmap stays";
  // Putting the stock bitmap back releases the DIB, which only then can go into the second DC.
  // That DC returns the same stock handle, so the two share one stock bitmap.
  EXPECT_EQ(SelectObject(first, stock), dib);
  EXPECT_EQ(SelectObject(second, dib), stock);
  // Deleting the DC frees the bitmap it held.
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_FALSE(DeleteDC(second));
  EXPECT_TRUE(DeleteObject(dib));
  EXPECT_FALSE(DeleteObject(dib));
  EXPECT_TRUE(DeleteObject(stock)) << "the stock bitmap is never really deleted";
  EXPECT_FALSE(DeleteDC(screen)) << "a DC from GetDC is released, not deleted";
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore);
  EXPECT_EQ(platform::LiveBitmapCount(), bitmapsBefore);
}

// A memory DC holding a top-row-first DIB of the known 4 x 4 frame.
class KnownFrameDc {
 public:
  KnownFrameDc() {
    const BITMAPINFO info = Describe(4, -4);
    void* bits = nullptr;
    dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The pixels are written before the DIB is selected, because SetDIBits requires a bitmap that
    // no DC holds.
    const std::vector<uint8_t> frame = testsupport::FrameFromColours(testsupport::KnownColours());
    SetDIBits(nullptr, dib_, 0, 4, frame.data(), &info, DIB_RGB_COLORS);  // 12-byte rows: no padding
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, dib_);
  }
  ~KnownFrameDc() {
    // The earlier bitmap goes back, then the DC is deleted, and the DIB goes last, because
    // DeleteObject refuses a bitmap that a DC still holds.
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(dib_);
  }
  HDC Get() const { return dc_; }

 private:
  HBITMAP dib_;
  HDC dc_;
  HGDIOBJ previous_;
};

TEST(GdiTest, BitBltBetweenMemoryDcsClipsToBothBitmaps) {
  const KnownFrameDc source;
  const BITMAPINFO info = Describe(3, -3);
  void* bits = nullptr;
  const HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC targetDc = CreateCompatibleDC(nullptr);
  const HGDIOBJ previous = SelectObject(targetDc, target);
  // The request covers columns and rows 1 to 4 of the target, which has only 0 to 2, so a 2 x 2
  // corner is copied. A clipped copy still counts as a success.
  EXPECT_TRUE(BitBlt(targetDc, 1, 1, 4, 4, source.Get(), 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(targetDc, 0, 0, 4, 4, targetDc, 0, 0, 0x00EE0086)) << "only SRCCOPY";
  const uint8_t* memory = static_cast<const uint8_t*>(bits);
  const size_t stride = 12;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t* pixel = memory + y * stride + x * 3;
      // Target pixel (x, y) comes from source pixel (x - 1, y - 1). Row 0 and column 0 keep the
      // zero bytes that a new DIB starts with.
      const bool copied = x >= 1 && y >= 1;
      const testsupport::Rgb expected =
          copied ? testsupport::KnownColours()[y - 1][x - 1] : testsupport::Rgb{0, 0, 0};
      // A 24-bit DIB pixel is stored blue, green, red, so red is byte 2.
      EXPECT_EQ(pixel[2], expected.red) << x << "," << y;
      EXPECT_EQ(pixel[1], expected.green) << x << "," << y;
      EXPECT_EQ(pixel[0], expected.blue) << x << "," << y;
    }
  }
  SelectObject(targetDc, previous);
  DeleteDC(targetDc);
  DeleteObject(target);
}

TEST(GdiTest, ConsoleWindowShowsOnlyWhatWasCopiedOntoIt) {
  const KnownFrameDc source;
  const HWND console = platform::ConsoleWindowHandle();
  const int dcsBefore = platform::LiveDeviceContextCount();
  testsupport::TerminalCapture terminal({80, 24});

  const HDC window = GetDC(console);
  ASSERT_NE(window, nullptr);
  // With 8 x 16 pixels to a character cell, 80 x 24 cells make 640 x 384, so this rectangle
  // reaches the window's bottom right corner.
  EXPECT_TRUE(Rectangle(window, 0, 100, 640, 384));
  EXPECT_TRUE(BitBlt(window, 25, 125, 4, 4, source.Get(), 0, 0, SRCCOPY));
  EXPECT_EQ(terminal.Text(), "") << "nothing shows before the DC is released";
  // The refused release leaves the DC alive with its picture, so the correct release after it
  // still succeeds and shows the frame.
  EXPECT_EQ(ReleaseDC(nullptr, window), 0) << "released for the wrong window";
  EXPECT_EQ(ReleaseDC(console, window), 1);
  EXPECT_EQ(terminal.Text(), testsupport::KnownFrameText());
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore);

  const HDC onlyRectangle = GetDC(console);
  EXPECT_TRUE(Rectangle(onlyRectangle, 0, 100, 640, 384));
  EXPECT_EQ(ReleaseDC(console, onlyRectangle), 1);
  // Finding the earlier text and nothing more shows that the second release wrote nothing.
  EXPECT_EQ(terminal.Text(), testsupport::KnownFrameText()) << "a rectangle leaves no trace";
}

TEST(GdiTest, CopyPartlyOutsideTheSourceShowsOnlyItsInside) {
  const KnownFrameDc source;
  const HWND console = platform::ConsoleWindowHandle();
  testsupport::TerminalCapture terminal({80, 24});
  const HDC window = GetDC(console);
  // Columns 2 and 3 of rows 0 and 1; the rest of the request is off the bitmap.
  EXPECT_TRUE(BitBlt(window, 25, 125, 4, 2, source.Get(), 2, 0, SRCCOPY));
  ReleaseDC(console, window);
  // One cell shows two pixels: the upper half block takes the upper pixel as its foreground colour
  // and the lower pixel as its background. Column 2 gives blue over (40, 50, 60), column 3 white
  // over (70, 80, 90), and the line ends with a colour reset.
  EXPECT_EQ(terminal.Text(),
            "\x1b[38;2;0;0;255m\x1b[48;2;40;50;60m\xE2\x96\x80"
            "\x1b[38;2;255;255;255m\x1b[48;2;70;80;90m\xE2\x96\x80\x1b[0m\n");
}

TEST(GdiTest, ConsoleWindowRectangleFollowsTheTerminal) {
  testsupport::TerminalCapture terminal({100, 30});
  RECT rect = {};
  ASSERT_TRUE(GetWindowRect(platform::ConsoleWindowHandle(), &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 100 * 8);
  EXPECT_EQ(rect.bottom, 30 * 16);
  int other = 0;
  // The address of a local variable is non-null and cannot be the console's handle, so it tests a
  // wrong window rather than a missing one.
  const HWND notAWindow = reinterpret_cast<HWND>(&other);
  EXPECT_FALSE(GetWindowRect(notAWindow, &rect));
  EXPECT_EQ(GetDC(notAWindow), nullptr);
}

}  // namespace
