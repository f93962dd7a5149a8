/*
 * Draws a small frame through DrawConsolePreview into a captured terminal and compares the text
 * that arrives there. One test takes the same frame through a wide and a narrow terminal and
 * checks that no device context or bitmap outlives the call; the other passes a frame of zero
 * width.
 */
#include <gtest/gtest.h>

#include "platform/posix/ConsoleWindow.h"
#include "platform/posix/GdiTesting.h"
#include "tests/support/KnownFrame.h"
#include "tests/support/TerminalCapture.h"
#include "thumbnailer/ConsolePreview.h"

namespace {

TEST(ConsolePreviewTest, ShowsTheFrameAloneAndReleasesEverything) {
  const std::vector<uint8_t> frame = testsupport::FrameFromColours(testsupport::KnownColours());
  struct Case {
    const char* name;
    platform::TerminalSize terminal;
    std::string expected;
  };
  const Case cases[] = {
      {"terminal larger than the frame", {80, 24}, testsupport::KnownFrameText()},
      {"narrow terminal", {2, 24}, testsupport::KnownFrameShrunkText()},
  };
  for (const Case& c : cases) {
    // The counts are compared with their values before the call, not with zero, so objects held
    // elsewhere in the process do not matter.
    const int dcsBefore = platform::LiveDeviceContextCount();
    const int bitmapsBefore = platform::LiveBitmapCount();
    testsupport::TerminalCapture terminal(c.terminal);
    DrawConsolePreview(platform::ConsoleWindowHandle(), frame.data(), 4, 4);
    // No background rectangle, no margin for the frame's place in the window.
    EXPECT_EQ(terminal.Text(), c.expected) << c.name;
    EXPECT_EQ(platform::LiveDeviceContextCount(), dcsBefore) << c.name;
    EXPECT_EQ(platform::LiveBitmapCount(), bitmapsBefore) << c.name;
  }
}

TEST(ConsolePreviewTest, FrameWithoutPixelsDrawsNothing) {
  testsupport::TerminalCapture terminal({80, 24});
  // The pointer is valid, which leaves the width of 0 as the reason to draw nothing.
  const uint8_t pixel[3] = {};
  DrawConsolePreview(platform::ConsoleWindowHandle(), pixel, 0, 1);
  EXPECT_EQ(terminal.Text(), "");
}

}  // namespace
