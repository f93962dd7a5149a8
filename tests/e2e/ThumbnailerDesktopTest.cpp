// thumbnailer as the desktop's thumbnail clients run it: -size fits the
// picture's displayed shape in a square, a *.png target gets a PNG, a target
// the client made empty is written in place (the client reads it through
// the handle it holds), and a failed run leaves the target as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ClipMaker.h"
#include "tests/support/FrameCompare.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::SplitLines;

const std::string kThumbnailer = std::string(TEST_BINARY_DIR) + "/thumbnailer";
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// The first frame ffmpeg decodes from the input arguments, as 24-bit RGB.
std::vector<uint8_t> RgbFrame(const std::vector<std::string>& input, const std::string& name) {
  const std::string raw = ClipMaker::PathFor(name);
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  arguments.insert(arguments.end(), input.begin(), input.end());
  arguments.insert(arguments.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  EXPECT_EQ(RunProcess("ffmpeg", arguments).exitStatus, 0);
  const std::string bytes = ReadWholeFile(raw);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A still picture (the frame chosen is the same at any time), softened so
// that the comparison is about the shape, not about two scalers' phases.
constexpr char kStill[] = "smptebars=duration=2:size=640x360:rate=25,gblur=sigma=2";

std::string Landscape() {
  return ClipMaker::Make("desktop-landscape.mp4",
                         {"-f", "lavfi", "-i", kStill, "-f", "lavfi", "-i", "sine=duration=2", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// A phone clip: stored on its side, the track's matrix turns it upright.
std::string TurnedPortrait() {
  const std::string landscape = Landscape();
  return ClipMaker::Make("desktop-portrait.mp4",
                         {"-i", landscape, "-c", "copy", "-metadata:s:v", "rotate=90"});
}

// No sound, and pixels twice as wide as high: 320x360 stored, 640x360 shown.
std::string WidePixelsVideoOnly() {
  return ClipMaker::Make("desktop-wide-pixels.mkv",
                         {"-f", "lavfi", "-i", std::string(kStill) + ",scale=320:360,setsar=2", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p"});
}

struct BoxCase {
  const char* name;
  std::string (*make)();
  const char* target;  // file name; its extension picks the format
  int size;
  const char* codec;  // as ffprobe names the output's
  int width;
  int height;
};

void PrintTo(const BoxCase& row, std::ostream* out) { *out << row.name; }

const BoxCase kBoxCases[] = {
    {"Landscape128", Landscape, "landscape-128.png", 128, "png", 128, 72},
    {"Landscape512", Landscape, "landscape-512.png", 512, "png", 512, 288},
    {"TurnedPortrait128", TurnedPortrait, "portrait-128.png", 128, "png", 72, 128},
    {"TurnedPortrait512", TurnedPortrait, "portrait-512.png", 512, "png", 288, 512},
    {"WidePixelsVideoOnly128", WidePixelsVideoOnly, "wide-128.png", 128, "png", 128, 72},
    // Larger than the clip: the longest side is still the size asked for.
    {"WidePixelsVideoOnly1024", WidePixelsVideoOnly, "wide-1024.png", 1024, "png", 1024, 576},
    {"UpperCaseExtension", Landscape, "landscape.PNG", 256, "png", 256, 144},
    {"JpegInABox", TurnedPortrait, "portrait-160.jpg", 160, "mjpeg", 90, 160},
};

class ThumbnailerBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(ThumbnailerBoxTest, LongestSideIsTheSizeAndTheShapeIsKept) {
  SKIP_WITHOUT_FFMPEG();
  const BoxCase& row = GetParam();
  const std::string clip = row.make();
  ASSERT_FALSE(clip.empty());
  const std::string target = ClipMaker::PathFor(row.target);
  std::filesystem::remove(target);
  const ProcessResult run = RunProcess(kThumbnailer, {"-source", clip, "-target", target, "-size",
                                                      std::to_string(row.size), "-maxsize", "1000000"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(SplitLines(run.out).back(), "Thumbnail save to '" + target + "'");
  EXPECT_EQ(testsupport::StreamField(target, "v:0", "codec_name"), row.codec);
  EXPECT_EQ(testsupport::StreamField(target, "v:0", "width"), std::to_string(row.width));
  EXPECT_EQ(testsupport::StreamField(target, "v:0", "height"), std::to_string(row.height));
  if (std::string(row.codec) == "png") {
    EXPECT_EQ(testsupport::StreamField(target, "v:0", "pix_fmt"), "rgb24");
  }

  // The picture as a player shows it (turned, its pixel aspect applied),
  // scaled to the thumbnail's size: the same picture, not a stretched one.
  const std::string scale =
      "scale=" + std::to_string(row.width) + ":" + std::to_string(row.height) + ":flags=bicubic";
  const std::vector<uint8_t> shown =
      RgbFrame({"-i", clip, "-vf", scale}, std::string(row.name) + "-shown.rgb");
  const std::vector<uint8_t> made = RgbFrame({"-i", target}, std::string(row.name) + "-made.rgb");
  ASSERT_EQ(made.size(), static_cast<size_t>(row.width) * row.height * 3);
  ASSERT_EQ(shown.size(), made.size());
  EXPECT_GE(testsupport::PeakSignalToNoise(made, shown), 28.0);
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerBoxTest, testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs on one frame give the same PNG: no time or text chunk in it.
TEST(ThumbnailerPngTest, PngHoldsThePictureAndNothingElse) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = Landscape();
  const std::string first = ClipMaker::PathFor("again-1.png");
  const std::string second = ClipMaker::PathFor("again-2.png");
  ASSERT_EQ(RunProcess(kThumbnailer, {"-source", clip, "-target", first, "-size", "128"}).exitStatus, 0);
  ASSERT_EQ(RunProcess(kThumbnailer, {"-source", clip, "-target", second, "-size", "128"}).exitStatus, 0);
  const std::string png = ReadWholeFile(first);
  EXPECT_EQ(png.substr(0, 8), kPngSignature);
  EXPECT_EQ(png, ReadWholeFile(second));
  // Colour type 2 (RGB) at 8 bits, in the header chunk.
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<int>(png[24]), 8);
  EXPECT_EQ(static_cast<int>(png[25]), 2);
  for (const char* chunk : {"tEXt", "zTXt", "iTXt", "tIME"})
    EXPECT_EQ(png.find(chunk), std::string::npos) << chunk;
}

// -width and -height keep their meaning: the frame is exactly that size.
TEST(ThumbnailerPngTest, WidthAndHeightStillStretch) {
  SKIP_WITHOUT_FFMPEG();
  const std::string target = ClipMaker::PathFor("exact.png");
  const ProcessResult run = RunProcess(
      kThumbnailer, {"-source", TurnedPortrait(), "-target", target, "-width", "100", "-height", "50"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(testsupport::StreamField(target, "v:0", "width"), "100");
  EXPECT_EQ(testsupport::StreamField(target, "v:0", "height"), "50");
}

std::string FreshFolder(const std::string& name) {
  const std::string folder = ClipMaker::PathFor(name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string BrokenClip() {
  const std::string path = ClipMaker::PathFor("desktop-broken.mp4");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, '\x5a');
  return path;
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// tumbler makes its temporary output file, keeps it open and reads the
// thumbnail through that handle: the picture must arrive in that file.
TEST(ThumbnailerTargetTest, EmptyTargetHeldOpenGetsThePicture) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = Landscape();
  const std::string folder = FreshFolder("held-open");
  const std::string target = folder + "/tumbler-x.png";
  std::ofstream(target, std::ios::binary | std::ios::trunc).close();
  const ino_t before = InodeOf(target);
  std::ifstream held(target, std::ios::binary);
  ASSERT_TRUE(held.is_open());

  const ProcessResult run = RunProcess(kThumbnailer, {"-source", clip, "-target", target, "-size", "128"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::string throughHandle((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(throughHandle.substr(0, 8), kPngSignature);
  EXPECT_EQ(throughHandle, ReadWholeFile(target));
  EXPECT_EQ(InodeOf(target), before);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>({"tumbler-x.png"}));
}

// A failure leaves the target as it was: an empty one stays empty (also
// after a write into it failed part way), one that holds a picture keeps it,
// and no other file is left beside either.
struct KeptTargetCase {
  const char* name;
  const char* old;    // the target's bytes before the run
  bool brokenSource;  // else the write fails: the file-size limit is 4 KiB
  int exitStatus;
};

void PrintTo(const KeptTargetCase& row, std::ostream* out) { *out << row.name; }

const KeptTargetCase kKeptTargetCases[] = {
    // Not media: the capture fails (status 6).
    {"EmptyTargetBrokenSource", "", true, 6},
    // ERROR_FILE_TOO_LARGE, which has no status of its own (8).
    {"EmptyTargetFailedWrite", "", false, 8},
    {"OldPictureBrokenSource", "the thumbnail of an earlier run", true, 6},
    {"OldPictureFailedWrite", "the thumbnail of an earlier run", false, 8},
};

class ThumbnailerKeptTargetTest : public testing::TestWithParam<KeptTargetCase> {};

TEST_P(ThumbnailerKeptTargetTest, FailedRunLeavesTheTargetAsItWas) {
  SKIP_WITHOUT_FFMPEG();
  const KeptTargetCase& row = GetParam();
  const std::string source = row.brokenSource ? BrokenClip() : Landscape();
  const std::string folder = FreshFolder(std::string("kept-") + row.name);
  const std::string target = folder + "/thumb.png";
  std::ofstream(target, std::ios::binary | std::ios::trunc) << row.old;

  // The shell sets the limit, ignores the signal a write past it raises and
  // runs the program, whose write then fails.
  const ProcessResult run =
      RunProcess("bash", {"-c", "ulimit -f 4; trap '' XFSZ; exec \"$0\" \"$@\"", kThumbnailer, "-source",
                          source, "-target", target, "-size", "512"});
  EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out;
  if (!row.brokenSource) {
    EXPECT_EQ(SplitLines(run.out).back(), "Save to file failed: 8007001f") << run.out;
  }
  EXPECT_EQ(ReadWholeFile(target), row.old);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>({"thumb.png"}));
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerKeptTargetTest, testing::ValuesIn(kKeptTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A non-empty target of a good run is replaced whole, by a new file.
TEST(ThumbnailerTargetTest, OldPictureIsReplacedWhole) {
  SKIP_WITHOUT_FFMPEG();
  const std::string folder = FreshFolder("replaced");
  const std::string target = folder + "/thumb.png";
  std::ofstream(target, std::ios::binary | std::ios::trunc) << std::string(100000, 'o');
  const ProcessResult run =
      RunProcess(kThumbnailer, {"-source", Landscape(), "-target", target, "-size", "64"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::string png = ReadWholeFile(target);
  EXPECT_EQ(png.substr(0, 8), kPngSignature);
  EXPECT_EQ(png.find('o' + std::string(8, 'o')), std::string::npos) << "old bytes left at the end";
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>({"thumb.png"}));
}

// Without the PNG codec module beside it (and none elsewhere) no PNG can be
// made: the run says why, fails, and creates no file.
TEST(ThumbnailerPngTest, MissingCodecLeavesNoTarget) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = Landscape();
  const std::string alone = FreshFolder("png-alone");
  std::filesystem::copy_file(kThumbnailer, alone + "/thumbnailer");
  // The component is still found, through the build tree's registry.
  setenv("TORVANE_REGISTRY", (std::string(TEST_BINARY_DIR) + "/../etc/torvane/registry.reg").c_str(), 1);
  const std::string target = alone + "/nocodec.png";
  const ProcessResult run = RunProcess(alone + "/thumbnailer", {"-source", clip, "-target", target});
  unsetenv("TORVANE_REGISTRY");
  EXPECT_EQ(run.exitStatus, 8);
  EXPECT_EQ(SplitLines(run.out),
            std::vector<std::string>({"thumbnailer", "Path: " + clip,
                                      "No PNG could be made: the codec module tqpng.dll was not loaded"}));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
