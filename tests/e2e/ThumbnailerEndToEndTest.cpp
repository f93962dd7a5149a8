// thumbnailer run as a user runs it, on clips that ffmpeg makes at test time:
// the JPEG's properties, FFmpeg's own frame as the reference picture, the
// failure lines and exit statuses, and an installed tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/AtomLayout.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/NoFrameClips.h"
#include "tests/support/ProcessRunner.h"

namespace {

using testsupport::ClipMaker;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::SplitLines;

const std::string kThumbnailer = std::string(TEST_BINARY_DIR) + "/thumbnailer";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A frame as 24-bit RGB rows, decoded (and, for a video, scaled) by ffmpeg.
std::string RawFrame(const std::vector<std::string>& input, const std::string& name) {
  const std::string raw = ClipMaker::PathFor(name);
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  arguments.insert(arguments.end(), input.begin(), input.end());
  arguments.insert(arguments.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  const ProcessResult run = RunProcess("ffmpeg", arguments);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return ReadBytes(raw);
}

double DurationSeconds(const std::string& clip) {
  const ProcessResult probe =
      RunProcess("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", clip});
  return std::atof(probe.out.c_str());
}

double Psnr(const std::string& a, const std::string& b) {
  double squares = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double difference = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    squares += difference * difference;
  }
  const double meanSquare = squares / static_cast<double>(a.size());
  return meanSquare == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

// The first frame marker of a JPEG: 0xC0 for a baseline picture.
int FrameMarker(const std::string& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) return -1;
    const int marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return marker;
    }
    const size_t length =
        (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
    i += 2 + length;
  }
  return -1;
}

// The thumbnail of clip at width x height into target.
ProcessResult RunAtSize(const std::string& clip, const std::string& target, int width, int height) {
  return RunProcess(kThumbnailer, {"-source", clip, "-target", target, "-width", std::to_string(width),
                                   "-height", std::to_string(height)});
}

struct ClipCase {
  const char* name;
  const char* file;
  const char* pattern;              // the lavfi source
  std::vector<std::string> encode;  // ffmpeg arguments after the input
  int width;
  int height;
};

// Shown by gtest in place of the bytes of the case.
void PrintTo(const ClipCase& row, std::ostream* out) { *out << row.name; }

// A moving pattern: the neighbouring frames differ from the one at 10 % by
// far more than the 25 dB threshold allows.
constexpr char kPattern[] = "testsrc2=duration=4:size=352x288:rate=25";
// At odd sizes FFmpeg's scale filter and the component's scaler split the
// pattern's one-pixel colour edges at different phases; softened edges keep
// the comparison about the frame, not about the scaler.
constexpr char kSoftPattern[] = "testsrc2=duration=4:size=352x288:rate=25,gblur=sigma=2";

const ClipCase kClipCases[] = {
    {"Mp4Mpeg4Part2", "part2.mp4", kPattern, {"-c:v", "mpeg4", "-q:v", "3"}, 160, 120},
    {"Mp4H264", "h264.mp4", kPattern, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 160, 120},
    {"Mkv", "clip.mkv", kPattern, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 160, 120},
    {"Avi", "clip.avi", kPattern, {"-c:v", "mpeg4", "-q:v", "3"}, 160, 120},
    {"WebmOtherSize", "clip.webm", kPattern, {"-c:v", "libvpx", "-b:v", "1M"}, 200, 150},
    // Rows of 483 bytes, not a multiple of 4.
    {"OddSize", "soft.mp4", kSoftPattern, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 161, 121},
};

class ThumbnailerClipTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ThumbnailerClipTest, JpegIsTheFrameAtTenPercent) {
  SKIP_WITHOUT_FFMPEG();
  const ClipCase& row = GetParam();
  std::vector<std::string> make = {"-f", "lavfi", "-i", row.pattern};
  make.insert(make.end(), row.encode.begin(), row.encode.end());
  const std::string clip = ClipMaker::Make(row.file, make);
  ASSERT_FALSE(clip.empty());
  const std::string target = ClipMaker::PathFor(std::string(row.name) + ".jpg");
  const std::string width = std::to_string(row.width);
  const std::string height = std::to_string(row.height);

  const ProcessResult run = RunAtSize(clip, target, row.width, row.height);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(SplitLines(run.out),
            std::vector<std::string>({"thumbnailer", "Path: " + clip, "Thumbnail save to '" + target + "'"}));
  const std::string jpeg = ReadBytes(target);
  ASSERT_FALSE(jpeg.empty());
  EXPECT_LE(jpeg.size(), 16000u);
  EXPECT_EQ(FrameMarker(jpeg), 0xC0) << "baseline";

  const ProcessResult probe = RunProcess(
      "ffprobe",
      {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", target});
  EXPECT_EQ(probe.out, "mjpeg," + width + "," + height + "\n");

  const std::string moment = std::to_string(DurationSeconds(clip) / 10);
  const std::string reference =
      RawFrame({"-ss", moment, "-i", clip, "-vf", "scale=" + width + ":" + height + ":flags=bicubic"},
               std::string(row.name) + "-reference.rgb");
  const std::string decoded = RawFrame({"-i", target}, std::string(row.name) + "-decoded.rgb");
  ASSERT_EQ(decoded.size(), static_cast<size_t>(row.width * row.height * 3));
  ASSERT_EQ(reference.size(), decoded.size());
  const double psnr = Psnr(decoded, reference);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 25.0);
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerClipTest, testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Phone videos: the picture is stored on its side and the track's display
// matrix says how to turn it. The thumbnail is the picture as a player shows
// it, at the requested size of the shown picture.
struct TurnCase {
  const char* name;
  const char* rotateTag;        // for ffmpeg's -metadata:s:v rotate=..., or null
  std::vector<int32_t> matrix;  // else written into the track header
  const char* shownFilter;      // what shows the stored frame upright; null: FFmpeg's autorotation
  int width;
  int height;
};

void PrintTo(const TurnCase& row, std::ostream* out) { *out << row.name; }

constexpr int32_t kOne = 0x10000;      // 1.0 in 16.16
constexpr int32_t kOneW = 0x40000000;  // 1.0 in 2.30
constexpr int32_t kStoredWidth = 352;

const TurnCase kTurnCases[] = {
    {"Rotate90", "90", {}, nullptr, 120, 160},
    {"Rotate180", "180", {}, nullptr, 160, 120},
    {"Rotate270", "270", {}, nullptr, 120, 160},
    {"Mirrored", nullptr, {-kOne, 0, 0, 0, kOne, 0, kStoredWidth* kOne, 0, kOneW}, "hflip", 160, 120},
    {"Transposed", nullptr, {0, kOne, 0, kOne, 0, 0, 0, 0, kOneW}, "transpose=0", 120, 160},
};

// Writes the matrix into the first track header (version 0) of the file.
bool WriteTrackMatrix(const std::string& file, const std::vector<int32_t>& matrix) {
  const std::vector<testsupport::AtomRecord> headers =
      testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(file), "moov/trak/tkhd");
  if (headers.empty() || headers[0].size < 84) return false;
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  io.seekg(static_cast<std::streamoff>(headers[0].offset + 8));
  if (io.get() != 0) return false;  // version 1 keeps the matrix elsewhere
  std::string bytes;
  for (const int32_t value : matrix) {
    const uint32_t word = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(word >> shift);
  }
  io.seekp(static_cast<std::streamoff>(headers[0].offset + 8 + 40));
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(io);
}

class ThumbnailerTurnTest : public testing::TestWithParam<TurnCase> {};

TEST_P(ThumbnailerTurnTest, PictureIsUpright) {
  SKIP_WITHOUT_FFMPEG();
  const TurnCase& row = GetParam();
  const std::string stored = ClipMaker::Make(
      "stored.mp4", {"-f", "lavfi", "-i", kSoftPattern, "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(stored.empty());
  const std::string name = std::string("turned-") + row.name + ".mp4";
  std::string clip;
  if (row.rotateTag != nullptr) {
    clip = ClipMaker::Make(
        name, {"-i", stored, "-c", "copy", "-metadata:s:v", std::string("rotate=") + row.rotateTag});
  } else {
    clip = ClipMaker::Make(name, {"-i", stored, "-c", "copy"});
    ASSERT_TRUE(WriteTrackMatrix(clip, row.matrix));
  }
  ASSERT_FALSE(clip.empty());
  const std::string target = ClipMaker::PathFor(std::string(row.name) + ".jpg");
  const ProcessResult run = RunAtSize(clip, target, row.width, row.height);
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::string width = std::to_string(row.width);
  const std::string height = std::to_string(row.height);

  const std::string moment = std::to_string(DurationSeconds(clip) / 10);
  const std::string scale = "scale=" + width + ":" + height + ":flags=bicubic";
  const std::string shown =
      row.shownFilter == nullptr
          ? RawFrame({"-ss", moment, "-i", clip, "-vf", scale}, std::string(row.name) + "-shown.rgb")
          : RawFrame({"-ss", moment, "-noautorotate", "-i", clip, "-vf",
                      std::string(row.shownFilter) + "," + scale},
                     std::string(row.name) + "-shown.rgb");
  const std::string unturned = RawFrame({"-ss", moment, "-noautorotate", "-i", clip, "-vf", scale},
                                        std::string(row.name) + "-unturned.rgb");
  const std::string decoded = RawFrame({"-i", target}, std::string(row.name) + "-decoded.rgb");
  ASSERT_EQ(decoded.size(), static_cast<size_t>(row.width * row.height * 3));
  ASSERT_EQ(shown.size(), decoded.size());
  ASSERT_EQ(unturned.size(), decoded.size());
  const double upright = Psnr(decoded, shown);
  const double asStored = Psnr(decoded, unturned);
  RecordProperty("psnr", std::to_string(upright));
  RecordProperty("psnrAsStored", std::to_string(asStored));
  EXPECT_GE(upright, 25.0);
  EXPECT_LT(asStored, 18.0) << "the picture as stored";
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerTurnTest, testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The presentation times of the clip's keyframes, in seconds.
std::vector<double> KeyframeTimes(const std::string& clip) {
  const ProcessResult probe =
      RunProcess("ffprobe", {"-v", "error", "-select_streams", "v", "-skip_frame", "nokey", "-show_entries",
                             "frame=pts_time", "-of", "csv=p=0", clip});
  std::vector<double> times;
  for (const std::string& line : SplitLines(probe.out))
    if (!line.empty()) times.push_back(std::atof(line.c_str()));
  return times;
}

// Keyframes 3 s apart: the one before 10 % (2 s) lies 50 frames back, so the
// picture is the first keyframe after it, not the frame at 10 %.
TEST(ThumbnailerRunTest, FarKeyframeGivesTheKeyframeAfterTenPercent) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ClipMaker::Make(
      "far-keyframe.mp4", {"-f", "lavfi", "-i", "testsrc2=duration=20:size=352x288:rate=25", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", "-g", "75", "-sc_threshold", "0"});
  ASSERT_FALSE(clip.empty());
  const double tenPercent = DurationSeconds(clip) / 10;
  double keyframe = -1;
  for (const double time : KeyframeTimes(clip)) {
    if (time >= tenPercent) {
      keyframe = time;
      break;
    }
  }
  ASSERT_GT(keyframe, tenPercent + 0.5) << "the clip should have no keyframe near 10 %";
  const std::string target = ClipMaker::PathFor("far-keyframe.jpg");
  const ProcessResult run = RunProcess(kThumbnailer, {"-source", clip, "-target", target});
  ASSERT_EQ(run.exitStatus, 0) << run.out;

  const std::string decoded = RawFrame({"-i", target}, "far-keyframe-decoded.rgb");
  const auto frameAt = [&](double time, const std::string& name) {
    return RawFrame({"-ss", std::to_string(time), "-i", clip, "-vf", "scale=160:120:flags=bicubic"}, name);
  };
  const std::string atKeyframe = frameAt(keyframe, "far-keyframe-reference.rgb");
  const std::string atTenPercent = frameAt(tenPercent, "far-keyframe-ten-percent.rgb");
  ASSERT_EQ(decoded.size(), 160u * 120u * 3u);
  ASSERT_EQ(atKeyframe.size(), decoded.size());
  ASSERT_EQ(atTenPercent.size(), decoded.size());
  EXPECT_GE(Psnr(decoded, atKeyframe), 25.0);
  EXPECT_LT(Psnr(decoded, atTenPercent), 25.0) << "the frame at 10 %, not the keyframe";
}

std::string ShortClip() {
  return ClipMaker::Make("short.mp4", {"-f", "lavfi", "-i", "testsrc2=duration=2:size=320x240:rate=25",
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

TEST(ThumbnailerRunTest, SourceOnlyMakesNoJpeg) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ShortClip();
  const ProcessResult run = RunProcess(kThumbnailer, {"-SOURCE", clip});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(SplitLines(run.out), std::vector<std::string>({"thumbnailer", "Path: " + clip}));
}

// One H.263 frame of one colour at CIF in a .3gp: a whole JPEG, exit 0. In
// the sanitizer build this clip once made LeakSanitizer's tracer die at exit,
// after the JPEG was written, where a library's thread-local block loaded
// with a module happened to lie.
TEST(ThumbnailerRunTest, SingleFrameH263ClipEndsCleanly) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ClipMaker::Make(
      "one-frame.3gp", {"-f", "lavfi", "-i", "color=red:size=352x288", "-frames:v", "1", "-c:v", "h263"});
  ASSERT_FALSE(clip.empty());
  const std::string target = ClipMaker::PathFor("one-frame.jpg");
  const ProcessResult run = RunAtSize(clip, target, 160, 120);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("Tracer caught"), std::string::npos) << run.err;
  const std::string jpeg = ReadBytes(target);
  EXPECT_EQ(FrameMarker(jpeg), 0xC0);
}

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;  // "{clip}" and "{target}" are filled in
  std::vector<std::string> lines;      // a line ending in "*" matches by prefix
  int exitStatus;
  bool emptyTargetExists;
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

const FailureCase kFailureCases[] = {
    {"NoArguments", {}, {"thumbnailer", "invalid argument"}, 2, false},
    {"EmptySource", {"-source", "", "-target", "{target}"}, {"thumbnailer", "invalid argument"}, 2, false},
    {"MissingFile",
     {"-source", "{dir}/absent.mp4", "-target", "{target}"},
     {"thumbnailer", "Path: {dir}/absent.mp4", "Analyze failure: 80070002"},
     6,
     false},
    {"NotAVideo",
     {"-source", "{dir}/notes.txt", "-target", "{target}"},
     {"thumbnailer", "Path: {dir}/notes.txt", "Analyze failure: *"},
     6,
     false},
    {"AudioOnly",
     {"-source", "{dir}/tone.wav", "-target", "{target}"},
     {"thumbnailer", "Path: {dir}/tone.wav", "Analyze failure: *"},
     6,
     false},
    {"BudgetTooSmall",
     {"-source", "{clip}", "-target", "{target}", "-maxsize", "100"},
     {"thumbnailer", "Path: {clip}", "Thumbnail save to '{target}'",
      "No JPEG of at most 100 bytes could be made"},
     8,
     true},
    {"TargetFolderMissing",
     {"-source", "{clip}", "-target", "{dir}/no/such/folder/out.jpg"},
     {"thumbnailer", "Path: {clip}", "Thumbnail save to '{dir}/no/such/folder/out.jpg'",
      "Save to file failed: 80070003"},
     3,
     false},
    {"TargetIsAFolder",
     {"-source", "{clip}", "-target", "{dir}"},
     {"thumbnailer", "Path: {clip}", "Thumbnail save to '{dir}'", "Save to file failed: 80070005"},
     4,
     false},
    {"ZeroWidth",
     {"-source", "{clip}", "-target", "{target}", "-width", "0"},
     {"thumbnailer", "Frame not allocated: width and height must be 1 or more, not 0 x 120"},
     7,
     false},
    {"OverflowingFrame",
     {"-source", "{clip}", "-width", "16384", "-height", "16384"},
     {"thumbnailer", "Frame not allocated: 16384 x 16384 pixels of 24 bits are more than 2147483647 bits"},
     7,
     false},
    {"PastJpegLimit",
     {"-source", "{clip}", "-target", "{target}", "-width", "100000", "-height", "1"},
     {"thumbnailer", "Invalid size: a JPEG is at most 65500 pixels wide and high, not 100000 x 1"},
     2,
     false},
    {"PastPngLimit",
     {"-source", "{clip}", "-target", "{dir}/wide.png", "-width", "2000000", "-height", "1"},
     {"thumbnailer", "Invalid size: a PNG is at most 1000000 pixels wide and high, not 2000000 x 1"},
     2,
     false},
    {"ZeroMaxsize",
     {"-source", "{clip}", "-target", "{target}", "-maxsize", "0"},
     {"thumbnailer", "Path: {clip}", "Output buffer not allocated: maxsize must be 1 or more, not 0"},
     7,
     false},
};

std::string Fill(std::string text, const std::string& clip, const std::string& target) {
  const std::pair<std::string, std::string> fields[] = {
      {"{clip}", clip}, {"{target}", target}, {"{dir}", ClipMaker::TempDir()}};
  for (const auto& [field, value] : fields) {
    for (size_t at; (at = text.find(field)) != std::string::npos;) text.replace(at, field.size(), value);
  }
  return text;
}

class ThumbnailerFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ThumbnailerFailureTest, PrintsTheLineAndExitsWithTheStatus) {
  SKIP_WITHOUT_FFMPEG();
  const FailureCase& row = GetParam();
  const std::string clip = ShortClip();
  ASSERT_FALSE(ClipMaker::Make("tone.wav", {"-f", "lavfi", "-i", "sine=duration=1"}).empty());
  std::ofstream(ClipMaker::PathFor("notes.txt")) << "not a video at all\n";
  const std::string target = ClipMaker::PathFor(std::string(row.name) + ".jpg");
  std::vector<std::string> arguments;
  for (const std::string& argument : row.arguments) arguments.push_back(Fill(argument, clip, target));

  const ProcessResult run = RunProcess(kThumbnailer, arguments);
  EXPECT_EQ(run.exitStatus, row.exitStatus) << run.out;
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), row.lines.size()) << run.out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string expected = Fill(row.lines[i], clip, target);
    if (expected.back() == '*') {
      EXPECT_EQ(lines[i].substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
      EXPECT_GT(lines[i].size(), expected.size() - 1) << "a code follows";
    } else {
      EXPECT_EQ(lines[i], expected);
    }
  }
  EXPECT_EQ(std::filesystem::exists(target), row.emptyTargetExists);
  if (row.emptyTargetExists) {
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sources that open as video but decode to no picture: the run fails with
// the capture's status, says why, and leaves an existing target as it was.
class ThumbnailerNoFrameTest : public testing::TestWithParam<testsupport::NoFrameClip> {};

TEST_P(ThumbnailerNoFrameTest, FailsAndKeepsTheOldTarget) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = GetParam().make();
  ASSERT_FALSE(source.empty());
  const std::string target = ClipMaker::PathFor(std::string(GetParam().name) + "-kept.jpg");
  const std::string old = "the thumbnail of an earlier run";
  std::ofstream(target, std::ios::binary | std::ios::trunc) << old;

  const ProcessResult run = RunProcess(kThumbnailer, {"-source", source, "-target", target});
  EXPECT_EQ(run.exitStatus, 6) << run.out;
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[2].rfind("Analyze failure: ", 0), 0u) << lines[2];
  EXPECT_EQ(ReadBytes(target), old);
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerNoFrameTest, testing::ValuesIn(testsupport::NoFrameClips()),
                         [](const auto& info) { return std::string(info.param.name); });

// Files whose only frames look unclean to a strict rule (a keyframe behind
// an edit list's pre-roll, one damaged frame) that FFmpeg shows: a JPEG,
// exit 0, as for any clip.
class ThumbnailerRefusedFrameTest : public testing::TestWithParam<testsupport::FrameClip> {};

TEST_P(ThumbnailerRefusedFrameTest, WritesTheThumbnail) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = GetParam().make();
  ASSERT_FALSE(source.empty());
  const std::string target = ClipMaker::PathFor(std::string(GetParam().name) + ".jpg");
  const ProcessResult run = RunAtSize(source, target, 160, 120);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(SplitLines(run.out), std::vector<std::string>({"thumbnailer", "Path: " + source,
                                                           "Thumbnail save to '" + target + "'"}));
  EXPECT_EQ(FrameMarker(ReadBytes(target)), 0xC0);
}

INSTANTIATE_TEST_SUITE_P(Table, ThumbnailerRefusedFrameTest,
                         testing::ValuesIn(testsupport::RefusedFrameClips()),
                         [](const auto& info) { return std::string(info.param.name); });

// A small frame and a large budget once gave a JPEG of whatever the frame
// buffer's memory held, different on every run: no file at all, every time.
TEST(ThumbnailerRunTest, ZeroedSamplesAtEightByEightWriteNoFileTwice) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = testsupport::MakeZeroedSamplesMp4();
  ASSERT_FALSE(source.empty());
  const std::string target = ClipMaker::PathFor("zeroed-8x8.jpg");
  for (int run = 0; run < 2; ++run) {
    const ProcessResult result = RunProcess(kThumbnailer, {"-source", source, "-target", target, "-width",
                                                           "8", "-height", "8", "-maxsize", "100000"});
    EXPECT_EQ(result.exitStatus, 6) << result.out;
    EXPECT_FALSE(std::filesystem::exists(target)) << "run " << run;
  }
}

// Sources whose reads could block for ever are refused at once: a FIFO
// without a writer (whose open alone would block), one whose writer stalled
// after 20 KB of a real clip, a concatenation list and a playlist that name
// such a FIFO.
TEST(ThumbnailerRunTest, SourcesThatCouldBlockEndInTime) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ShortClip();
  const std::string silent = ClipMaker::PathFor("silent.fifo");
  const std::string stalled = ClipMaker::PathFor("stalled.fifo");
  const std::string segment = ClipMaker::PathFor("segment.ts");
  ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(segment.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(stalled.c_str(), 0600), 0);
  // Held open for reading and writing, so the FIFO has a writer that never
  // writes more (and opening it never waits).
  const int writer = open(stalled.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string head = ReadBytes(clip).substr(0, 20000);
  ASSERT_EQ(write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  const std::string list = ClipMaker::PathFor("names-a-fifo.ffconcat");
  std::ofstream(list) << "ffconcat version 1.0\nfile 'silent.fifo'\n";
  const std::string playlist = ClipMaker::PathFor("names-a-fifo.m3u8");
  std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nsegment.ts\n#EXT-X-ENDLIST\n";

  for (const std::string& source : {silent, stalled, list, playlist}) {
    const std::string target = ClipMaker::PathFor("blocked.jpg");
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult run = RunProcess(kThumbnailer, {"-source", source, "-target", target});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exitStatus, 6) << source << "\n" << run.out;
    EXPECT_LT(took, std::chrono::seconds(4)) << source;
    EXPECT_NE(run.out.find("Analyze failure: "), std::string::npos) << run.out;
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  close(writer);
}

// Anyone who may rename in the source's folder (a shared upload folder) can
// put a FIFO under the source's name between the look at the name and the
// open. Here the two are exchanged without pause while the program runs:
// each run gives the clip's picture or refuses the FIFO, and none waits.
TEST(ThumbnailerRunTest, SourceSwappedWithAFifoNeverBlocks) {
  SKIP_WITHOUT_FFMPEG();
  const std::string folder = ClipMaker::PathFor("fifo-swap");
  std::filesystem::create_directories(folder);
  const std::string source = folder + "/clip.mp4";
  const std::string fifo = folder + "/fifo";
  std::filesystem::copy_file(ShortClip(), source);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done.load()) (void)renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
  });
  constexpr int kRuns = 100;
  int pictures = 0;
  int refusals = 0;
  for (int i = 0; i < kRuns; ++i) {
    const std::string target = folder + "/thumb.jpg";
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult run =
        RunProcess("timeout", {"-s", "KILL", "20", kThumbnailer, "-source", source, "-target", target});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(4)) << "run " << i;
    if (run.exitStatus == 0) {
      ++pictures;
    } else {
      ++refusals;
      EXPECT_EQ(run.exitStatus, 6) << "run " << i << "\n" << run.out;
      EXPECT_NE(run.out.find("Analyze failure: 80040304"), std::string::npos) << run.out;
    }
    std::filesystem::remove(target);
  }
  done.store(true);
  swapper.join();
  std::cout << pictures << " pictures, " << refusals << " refusals of the FIFO\n";
}

// The names in a folder.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save that fails part way leaves the old target as it was and no part of
// the new JPEG anywhere: on a file system that is full (a small tmpfs, where
// mounting is allowed) and under a file-size limit of 4 KiB (always).
TEST(ThumbnailerRunTest, FailedSaveLeavesTheOldTargetAndNoPartialJpeg) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ShortClip();
  const std::string old = "the thumbnail of an earlier run";
  const auto prepare = [&](const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/thumb.jpg", std::ios::binary | std::ios::trunc) << old;
    return folder + "/thumb.jpg";
  };

  // File-size limit: the shell sets it, ignores the signal a write past it
  // raises, and runs the program, whose write then fails.
  {
    const std::string folder = ClipMaker::PathFor("size-limit");
    const std::string target = prepare(folder);
    const ProcessResult run = RunProcess("bash", {"-c", "ulimit -f 4; trap '' XFSZ; exec \"$0\" \"$@\"",
                                                  kThumbnailer, "-source", clip, "-target", target});
    EXPECT_NE(run.exitStatus, 0) << run.out;
    const std::vector<std::string> lines = SplitLines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[3].rfind("Save to file failed: ", 0), 0u) << lines[3];
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>({"thumb.jpg"}));
  }

  const std::string mountPoint = ClipMaker::PathFor("full");
  std::filesystem::create_directories(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    std::cout << "[ NOTE     ] tmpfs cannot be mounted here; the full file system is not tried\n";
    return;
  }
  const std::string target = prepare(mountPoint);
  {
    std::ofstream filler(mountPoint + "/filler", std::ios::binary);
    const std::string block(1024, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  const ProcessResult run = RunProcess(kThumbnailer, {"-source", clip, "-target", target});
  EXPECT_NE(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("Save to file failed: 80070070"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes(target), old);
  EXPECT_EQ(FolderEntries(mountPoint), std::vector<std::string>({"filler", "thumb.jpg"}));
  EXPECT_EQ(umount(mountPoint.c_str()), 0);
}

// A registry without end is not read into memory: the run says why and fails.
TEST(ThumbnailerRunTest, EndlessRegistryIsRefused) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ShortClip();
  const std::string target = ClipMaker::PathFor("endless-registry.jpg");
  setenv("TORVANE_REGISTRY", "/dev/zero", 1);
  const ProcessResult run = RunProcess(kThumbnailer, {"-source", clip, "-target", target});
  unsetenv("TORVANE_REGISTRY");
  EXPECT_EQ(run.exitStatus, 6);
  EXPECT_EQ(SplitLines(run.out),
            std::vector<std::string>({"thumbnailer", "Path: " + clip, "Analyze failure: 800700df",
                                      "The registry file is larger than 1 MiB and was not read"}));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A program without its codec module beside it (and none elsewhere): the
// target is still created, empty, and the run says why and fails.
TEST(ThumbnailerRunTest, MissingCodecGivesAnEmptyTargetAndAFailure) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ShortClip();
  const std::string alone = ClipMaker::PathFor("alone");
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(kThumbnailer, alone + "/thumbnailer",
                             std::filesystem::copy_options::overwrite_existing);
  // The component is still found, through the build tree's registry.
  setenv("TORVANE_REGISTRY", (std::string(TEST_BINARY_DIR) + "/../etc/torvane/registry.reg").c_str(), 1);
  const std::string target = ClipMaker::PathFor("nocodec.jpg");
  const ProcessResult run = RunProcess(alone + "/thumbnailer", {"-source", clip, "-target", target});
  unsetenv("TORVANE_REGISTRY");
  EXPECT_EQ(run.exitStatus, 8);
  EXPECT_EQ(SplitLines(run.out),
            std::vector<std::string>({"thumbnailer", "Path: " + clip, "Thumbnail save to '" + target + "'",
                                      "No JPEG could be made: the codec module tqjpeg.dll was not loaded"}));
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// Installed with no setting at all: the installed registry file and modules
// are found from the installed program, not from the build tree.
TEST(ThumbnailerInstallTest, InstalledTreeWorksWithoutSettings) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ShortClip();
  const std::string prefix = ClipMaker::PathFor("prefix");
  const std::string buildTree = std::filesystem::path(TEST_BINARY_DIR).parent_path().string();
  const ProcessResult install = RunProcess("cmake", {"--install", buildTree, "--prefix", prefix});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  const std::string registry = ReadBytes(prefix + "/etc/torvane/registry.reg");
  EXPECT_NE(registry.find("@=\"" + prefix + "/bin/libframecapture.so\""), std::string::npos) << registry;

  unsetenv("TORVANE_REGISTRY");
  const std::string target = ClipMaker::PathFor("installed.jpg");
  const ProcessResult run = RunProcess(prefix + "/bin/thumbnailer", {"-source", clip, "-target", target});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(SplitLines(run.out).back(), "Thumbnail save to '" + target + "'");
  const std::string jpeg = ReadBytes(target);
  EXPECT_GT(jpeg.size(), 0u);
  EXPECT_LE(jpeg.size(), 16000u);
}

}  // namespace
