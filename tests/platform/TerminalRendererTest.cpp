/*
 * Checks how an image becomes terminal text, in which each upper-half-block character shows two
 * pixel rows: the foreground colours the upper pixel and the background the lower one. Small
 * images are compared byte for byte with the expected escape sequences. The fitting is checked by
 * its sizes alone, and one larger image ties both together by counting lines and cells. One
 * terminal row is kept for the cursor, so 24 rows leave 23 for the picture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/TerminalRenderer.h"
#include "tests/support/KnownFrame.h"

namespace {

using platform::PixelImage;
using platform::PixelSize;
using platform::TerminalSize;
using testsupport::Rgb;

// Needs at least one row, and all rows as long as the first. Rows are copied one at a time through
// Row(), so the image's own row order and spacing do not matter.
PixelImage ImageFromColours(const std::vector<std::vector<Rgb>>& rows) {
  const int width = static_cast<int>(rows.front().size());
  const int height = static_cast<int>(rows.size());
  PixelImage image;
  EXPECT_TRUE(PixelImage::Allocate(width, height, true, &image));
  const std::vector<uint8_t> frame = testsupport::FrameFromColours(rows);
  for (int y = 0; y < height; ++y)
    std::memcpy(image.Row(y), frame.data() + static_cast<size_t>(y) * width * 3,
                static_cast<size_t>(width) * 3);
  return image;
}

struct RenderCase {
  const char* name;
  TerminalSize terminal;
  std::string expected;
};

TEST(TerminalRendererTest, KnownFrameGivesExactCells) {
  const PixelImage image = ImageFromColours(testsupport::KnownColours());
  const RenderCase cases[] = {
      {"fits", {80, 24}, testsupport::KnownFrameText()},
      {"exactly fits: 4 columns, 2 text rows and the cursor line", {4, 3}, testsupport::KnownFrameText()},
      {"two columns", {2, 24}, testsupport::KnownFrameShrunkText()},
      {"two rows, one of them for the cursor", {80, 2}, testsupport::KnownFrameShrunkText()},
  };
  for (const RenderCase& c : cases)
    EXPECT_EQ(platform::RenderHalfBlocks(image, c.terminal), c.expected) << c.name;
}

TEST(TerminalRendererTest, LastRowWithoutLowerPixelsKeepsDefaultBackground) {
  // A single pixel row fills only the upper halves, so the expected text has no background code
  // (48;2).
  const PixelImage image = ImageFromColours({{{255, 0, 0}, {0, 0, 255}}});
  EXPECT_EQ(platform::RenderHalfBlocks(image, {80, 24}),
            "\x1b[38;2;255;0;0m\xE2\x96\x80\x1b[38;2;0;0;255m\xE2\x96\x80\x1b[0m\n");
}

TEST(TerminalRendererTest, BottomRowFirstImageIsShownUpright) {
  PixelImage image;
  // Row(0) is the top row even when storage begins at the bottom. Each pixel is blue, green, red,
  // so byte 2 is red and byte 0 is blue.
  ASSERT_TRUE(PixelImage::Allocate(1, 2, false, &image));
  image.Row(0)[2] = 255;  // top pixel red
  image.Row(1)[0] = 255;  // bottom pixel blue
  EXPECT_EQ(platform::RenderHalfBlocks(image, {80, 24}),
            "\x1b[38;2;255;0;0m\x1b[48;2;0;0;255m\xE2\x96\x80\x1b[0m\n");
}

TEST(TerminalRendererTest, EmptyImageGivesNoText) {
  EXPECT_EQ(platform::RenderHalfBlocks(PixelImage(), {80, 24}), "");
}

TEST(TerminalRendererTest, FitKeepsAspectAndNeverGrows) {
  struct FitCase {
    int width, height;
    TerminalSize terminal;
    PixelSize expected;
  };
  // In the first case 23 text rows give 46 pixel rows, and 160 * 46 / 120 = 61.3 becomes 61
  // columns. For the strip, 1 * 10 / 1000 would round to 0, so the size is held at 1 or more.
  const FitCase cases[] = {
      {160, 120, {80, 24}, {61, 46}},                             // rows are the limit: 23 text rows
      {160, 120, {40, 200}, {40, 30}},                            // columns are the limit
      {160, 120, {200, 61}, {160, 120}},                          // fits: unchanged, never enlarged
      {1000, 1, {10, 24}, {10, 1}},                               // a thin strip keeps one pixel row
      {1, 1000, {80, 24}, {1, 46}},      {4, 4, {0, 0}, {1, 1}},  // a terminal reporting nothing usable
  };
  for (const FitCase& c : cases) {
    const PixelSize fitted = platform::FitToTerminal(c.width, c.height, c.terminal);
    EXPECT_EQ(fitted.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(fitted.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(TerminalRendererTest, ShrunkFrameHasFittedCellsPerRow) {
  PixelImage image;
  ASSERT_TRUE(PixelImage::Allocate(160, 120, true, &image));
  const std::string text = platform::RenderHalfBlocks(image, {80, 24});
  size_t lines = 0, cells = 0;
  // Steps over the three UTF-8 bytes of the block just found; without the step the search would
  // find the same one forever.
  for (size_t at = 0; (at = text.find("\xE2\x96\x80", at)) != std::string::npos; at += 3) ++cells;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 23u);
  EXPECT_EQ(cells, 23u * 61u);
}

}  // namespace
