// The frame size that keeps a picture's displayed shape in a box.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "framecapture/FrameFit.h"

namespace {

// One row of the table: a stored picture, how it is to be shown, and the size expected once it is
// fitted into a square box.
struct FitCase {
  const char* name;
  int storedWidth;
  int storedHeight;
  // Shape of one pixel, width to height: 8:9 shows 720 stored columns as 640. The table expects a
  // zero or negative numerator to count as square pixels.
  int aspectNumerator;
  int aspectDenominator;
  // Swaps the sides after the pixel shape has widened the stored width: 720x576 at 64:45 shows as
  // 1024x576, turned 576x1024, which a box of 128 makes 72x128.
  bool transposed;
  int box;
  int width;  // expected
  int height;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

const FitCase kFitCases[] = {
    {"Landscape", 1280, 720, 1, 1, false, 128, 128, 72},
    {"LandscapeLarge", 1280, 720, 1, 1, false, 512, 512, 288},
    {"TurnedPhoneClip", 1920, 1080, 1, 1, true, 128, 72, 128},
    {"Square", 480, 480, 1, 1, false, 256, 256, 256},
    {"UpscaledSmallClip", 160, 120, 1, 1, false, 512, 512, 384},
    // 720x576 with 64:45 pixels shows as 1024x576 (16:9).
    {"WidePixels", 720, 576, 64, 45, false, 128, 128, 72},
    {"NarrowPixels", 720, 480, 8, 9, false, 256, 256, 192},
    {"WidePixelsTurned", 720, 576, 64, 45, true, 128, 72, 128},
    {"UnknownAspectIsSquare", 640, 480, 0, 1, false, 128, 128, 96},
    {"NegativeAspectIsSquare", 640, 480, -4, 3, false, 128, 128, 96},
    // Hostile sizes and aspects: never a side of 0, never an overflow.
    {"ThinLine", 4000, 1, 1, 1, false, 128, 128, 1},
    {"HugeAspect", 30000, 2, 65535, 1, false, 512, 512, 1},
    {"TinyAspect", 2, 30000, 1, 65535, false, 512, 1, 512},
    {"LargestSides", INT_MAX, INT_MAX, INT_MAX, 1, false, 64, 64, 64},
};

class FrameFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(FrameFitTest, FillsOneSideOfTheBoxAndKeepsTheShape) {
  const FitCase& row = GetParam();
  const framecapture::FrameSize shown = framecapture::DisplayedSize(
      row.storedWidth, row.storedHeight, row.aspectNumerator, row.aspectDenominator, row.transposed);
  const framecapture::FrameSize fitted = framecapture::FitInBox(shown, row.box, row.box);
  EXPECT_EQ(fitted.width, row.width);
  EXPECT_EQ(fitted.height, row.height);
}

// Row names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FrameFitTest, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameFit, OblongBoxBoundsBothSides) {
  const framecapture::FrameSize wide = framecapture::FitInBox({1920, 1080}, 160, 120);
  EXPECT_EQ(wide.width, 160);
  EXPECT_EQ(wide.height, 90);
  const framecapture::FrameSize tall = framecapture::FitInBox({1080, 1920}, 160, 120);
  // 1080 * 120 / 1920 is 67.5, so the expected 68 pins rounding to nearest rather than truncation.
  EXPECT_EQ(tall.width, 68);
  EXPECT_EQ(tall.height, 120);
  // A picture without a size has no shape to keep and takes the whole box.
  const framecapture::FrameSize none = framecapture::FitInBox({0, 0}, 160, 120);
  EXPECT_EQ(none.width, 160);
  EXPECT_EQ(none.height, 120);
}

}  // namespace
