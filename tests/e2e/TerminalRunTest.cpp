// thumbnailer run by hand in a terminal shows its frame there, and atomfix
// on the same clip waits for a key; without a terminal nothing is drawn.
#include <gtest/gtest.h>

#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"

namespace {

using testsupport::ClipMaker;
using testsupport::TerminalResult;

const std::string kThumbnailer = std::string(TEST_BINARY_DIR) + "/thumbnailer";
const std::string kAtomfix = std::string(TEST_BINARY_DIR) + "/atomfix";
// UTF-8 for the upper half block: one character cell shows two pixels, the upper in the foreground
// colour and the lower in the background colour.
constexpr char kUpperHalfBlock[] = "\xE2\x96\x80";
constexpr char kKeyPrompt[] = "Press any key to exit";
constexpr int kProgramTimeoutMs = 60000;

// Two seconds of 4:3 picture with sound. The tests stop on an empty path, so a clip that could not
// be made is not mistaken for a failing program.
std::string MakeClip() {
  return ClipMaker::Make("terminal.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-f", "lavfi",
                                          "-i", "sine=frequency=440:sample_rate=24000", "-t", "2", "-c:v",
                                          "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// Counts matches that do not overlap, since the search resumes after each one. The part must not
// be empty, or the position would never advance.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

// Picks the picture's rows out of everything the terminal received, in order; printed lines hold
// no half block and drop out.
std::vector<std::string> PreviewLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const std::string& line : testsupport::SplitLines(output))
    if (line.find(kUpperHalfBlock) != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(TerminalRunTest, PreviewIsShownAndKeyWaitIsAnswered) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = MakeClip();
  ASSERT_FALSE(clip.empty());

  // The default 160 x 120 frame fitted with one text row left for the cursor.
  struct Case {
    unsigned short columns, rows;
    // A cell is one pixel wide and two high, so previewRows is half the picture's height in
    // pixels.
    size_t previewRows, cellsPerRow;
  };
  // At 80 x 24, 23 usable rows give 46 pixels of height, and 46 * 4 / 3 rounds down to 61 columns.
  // At 40 columns the height is 40 * 3 / 4 = 30 pixels, so 15 rows.
  const Case cases[] = {
      {0, 0, 23, 61},    // no size reported: taken as 80 x 24; 61 x 46 pixels
      {40, 24, 15, 40},  // the columns are the limit: 40 x 30 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    const TerminalResult run = testsupport::RunInTerminal(kThumbnailer, {"-source", clip}, kKeyPrompt, "x",
                                                          kProgramTimeoutMs, c.columns, c.rows);
    EXPECT_FALSE(run.timedOut);
    EXPECT_FALSE(run.sawPrompt) << "thumbnailer never waits";
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    const size_t pathLine = run.out.find("thumbnailer\nPath: " + clip + "\n");
    ASSERT_NE(pathLine, std::string::npos) << run.out;
    // Checks the order only; that a picture is there at all is proved by the row count below.
    EXPECT_GT(run.out.find("\x1b[38;2;"), pathLine) << "the picture comes after the lines printed";
    const std::vector<std::string> preview = PreviewLines(run.out);
    ASSERT_EQ(preview.size(), c.previewRows) << run.out;
    for (const std::string& line : preview) {
      EXPECT_EQ(Count(line, kUpperHalfBlock), c.cellsPerRow);
      EXPECT_EQ(line.find("\x1b[38;2;"), 0u);
      EXPECT_NE(line.find("\x1b[48;2;"), std::string::npos);
      // The reset sequence is four bytes long, so its last occurrence must start four bytes before
      // the row's end.
      EXPECT_EQ(line.rfind("\x1b[0m"), line.size() - 4) << "every row ends in the default colours";
    }
  }

  const TerminalResult atomfix =
      testsupport::RunInTerminal(kAtomfix, {"-source", clip}, kKeyPrompt, "x", kProgramTimeoutMs);
  EXPECT_TRUE(atomfix.waitedAtPrompt) << atomfix.out;
  EXPECT_FALSE(atomfix.timedOut) << "the typed key ends the wait";
  // Status 1 is the verdict on the clip here, not a crash or a timeout.
  EXPECT_EQ(atomfix.exitStatus, 1) << "an encoder's clip is judged incompatible";
  EXPECT_EQ(Count(atomfix.out, kUpperHalfBlock), 0u);
}

TEST(TerminalRunTest, NothingIsDrawnWithoutATerminal) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = MakeClip();
  ASSERT_FALSE(clip.empty());
  const testsupport::ProcessResult result = testsupport::RunProcess(kThumbnailer, {"-source", clip});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The whole output is compared, so a preview row or a key prompt would show up as an extra line.
  EXPECT_EQ(testsupport::SplitLines(result.out), (std::vector<std::string>{"thumbnailer", "Path: " + clip}));
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

}  // namespace
