/*
 * Checks who owns the device contexts and DIB sections of DibBitmap and how pixels are laid out in
 * them. Live object counts, read before and after each step, show when a pair of contexts or a
 * section is made and deleted. The layout test hands frames over in either row order, with and
 * without row padding, and ExpectFrameInDib compares the section with the frame as it was before
 * FlipRows turned it round. The last tests cover replacing a section and requests that yield none.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/posix/GdiTesting.h"
#include "tests/support/FrameCompare.h"
#include "thumbnailer/DibBitmap.h"

namespace {

TEST(DibBitmapTest, SharedPairIsMadeByTheFirstUserAndDeletedByTheLast) {
  const int dcsBefore = platform::LiveDeviceContextCount();
  // False asks for the shared pair, true for a pair of the object's own. The first shared user
  // therefore adds two contexts, a second adds none, and an own pair adds two more that go with
  // its object.
  auto first = std::make_unique<DibBitmap>(false);
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 2);
  ASSERT_NE(first->Dc1(), nullptr);
  ASSERT_NE(first->Dc2(), nullptr);
  EXPECT_NE(first->Dc1(), first->Dc2());
  auto second = std::make_unique<DibBitmap>(false);
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 2);
  EXPECT_EQ(second->Dc1(), first->Dc1());
  EXPECT_EQ(second->Dc2(), first->Dc2());
  {
    const DibBitmap own(true);
    EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 4);
    EXPECT_NE(own.Dc1(), first->Dc1());
    EXPECT_NE(own.Dc2(), first->Dc2());
  }
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 2);
  first.reset();
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 2) << "the second user still has it";
  EXPECT_NE(second->Dc1(), nullptr);
  second.reset();
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore);
  const DibBitmap next(false);
  EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore + 2) << "a new first user makes a new pair";
}

// The DIB section holds frame row y at the padded distance of a DIB row, top
// row first, whatever order the frame came in.
void ExpectFrameInDib(const DibBitmap& bitmap, const std::vector<uint8_t>& frame, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // Rounds up to the next multiple of 4: for 161 pixels, 483 + 3 = 486, 486 / 4 = 121, and 121 * 4
  // = 484.
  const size_t stride = (rowBytes + 3) / 4 * 4;
  for (int y = 0; y < height; ++y) {
    const uint8_t* dibRow = bitmap.Bits() + stride * y;
    const uint8_t* frameRow = frame.data() + rowBytes * y;
    // Just the pixel bytes are compared, so the padding may hold anything. A mismatch leaves this
    // helper at the first wrong row, but the calling test goes on.
    ASSERT_EQ(std::vector<uint8_t>(dibRow, dibRow + rowBytes),
              std::vector<uint8_t>(frameRow, frameRow + rowBytes))
        << "row " << y;
  }
}

// Reverses the order of the rows and keeps the bytes within a row as they are. Rows are packed,
// without DIB padding.
std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& frame, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> flipped;
  for (int y = height - 1; y >= 0; --y)
    flipped.insert(flipped.end(), frame.begin() + rowBytes * y, frame.begin() + rowBytes * (y + 1));
  return flipped;
}

TEST(DibBitmapTest, SetPixelsBringsFrameRowsIntoTheDibLayout) {
  struct Case {
    int width;
    int height;
    bool topRowFirst;
  };
  // 160 pixels make 480-byte rows, already a multiple of 4; 161 make 483,
  // which a DIB pads to 484. 1 makes 3, padded to 4.
  const Case cases[] = {
      {160, 120, true}, {161, 120, true}, {161, 121, false}, {160, 120, false}, {1, 5, true},
  };
  const int bitmapsBefore = platform::LiveBitmapCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " top first " << c.topRowFirst);
    const std::vector<uint8_t> frame = testsupport::MakeNaturalFrame(c.width, c.height);
    // Whichever order is handed over, the section is later compared with the unflipped frame, so a
    // wrong reading of the flag shows as swapped rows.
    const std::vector<uint8_t> handedOver = c.topRowFirst ? frame : FlipRows(frame, c.width, c.height);
    DibBitmap bitmap(false);
    ASSERT_TRUE(bitmap.SetPixels(c.width, c.height, 24, handedOver.data(), c.topRowFirst));
    ASSERT_NE(bitmap.Bitmap(), nullptr);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    // A negative height marks a top-down DIB, whose first row in memory is the top one.
    EXPECT_EQ(bitmap.Info().bmiHeader.biHeight, -c.height);
    EXPECT_EQ(bitmap.Info().bmiHeader.biBitCount, 24);
    ExpectFrameInDib(bitmap, frame, c.width, c.height);
    // SetPixels selects the DIB section back out of dc2: another DC can take it.
    const HDC other = CreateCompatibleDC(nullptr);
    // A bitmap can be selected into one DC at a time, and SelectObject returns null when it fails,
    // so a bitmap still held by dc2 would be noticed here.
    const HGDIOBJ previous = SelectObject(other, bitmap.Bitmap());
    EXPECT_NE(previous, nullptr);
    // Puts the DC's former bitmap back, so that the section is free again when DibBitmap deletes
    // it.
    SelectObject(other, previous);
    DeleteDC(other);
  }
  EXPECT_EQ(platform::LiveBitmapCount(), bitmapsBefore);
}

TEST(DibBitmapTest, ExistingSectionIsKeptAndCreateDibReplacesIt) {
  DibBitmap bitmap(true);
  ASSERT_TRUE(bitmap.CreateDib(true, 4, 2, 24));
  const HBITMAP first = bitmap.Bitmap();
  const std::vector<uint8_t> frame = testsupport::MakeNaturalFrame(4, 2);
  EXPECT_TRUE(bitmap.SetPixels(4, 2, 24, frame.data(), true));
  EXPECT_EQ(bitmap.Bitmap(), first);
  ExpectFrameInDib(bitmap, frame, 4, 2);
  // Counted while the first section is alive: replacing it must add one and remove one, which
  // leaves the number unchanged.
  const int bitmapsBefore = platform::LiveBitmapCount();
  ASSERT_TRUE(bitmap.CreateDib(false, 8, 8, 24));
  EXPECT_NE(bitmap.Bitmap(), first);
  EXPECT_EQ(platform::LiveBitmapCount(), bitmapsBefore) << "the old section is deleted";
}

TEST(DibBitmapTest, NoSectionMeansNoPixels) {
  DibBitmap bitmap(false);
  const uint8_t pixel[3] = {1, 2, 3};
  // A width of 0 gives no section to copy into, so the call fails and both the handle and the bits
  // stay null.
  EXPECT_FALSE(bitmap.SetPixels(0, 1, 24, pixel, true));
  EXPECT_EQ(bitmap.Bitmap(), nullptr);
  EXPECT_EQ(bitmap.Bits(), nullptr);
  EXPECT_FALSE(bitmap.CreateDib(true, 1, 1, 32)) << "the drawing layer makes 24-bit sections only";
}

}  // namespace
