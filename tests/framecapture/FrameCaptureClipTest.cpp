// Captures from clips that ffmpeg makes at test time, compared with the
// frame ffmpeg itself decodes at the same moment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/framecapture/CaptureHarness.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/FrameCompare.h"
#include "tests/support/NoFrameClips.h"

using capturetest::CaptureOnce;
using capturetest::FfmpegFrame;
using testsupport::ClipMaker;

namespace {

// Ten seconds whose first second fades in from black, with keyframes four
// seconds apart: the frame at 10 % is reached by decoding forward from a
// keyframe well before it, and a first-frame answer would be black.
const std::vector<std::string> kSource = {
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-vf", "fade=t=in:st=0:d=1"};

std::vector<std::string> With(std::vector<std::string> encoder) {
  std::vector<std::string> arguments = kSource;
  arguments.insert(arguments.end(), encoder.begin(), encoder.end());
  return arguments;
}

// Twenty seconds fading in from black, H.264 with a keyframe every `frames`
// frames; 10 % is at 2 s.
std::vector<std::string> TwentySecondsWithKeyframesEvery(const char* frames) {
  return {"-f",
          "lavfi",
          "-i",
          "testsrc2=size=320x240:rate=25:duration=20",
          "-vf",
          "fade=t=in:st=0:d=1",
          "-c:v",
          "libx264",
          "-g",
          frames,
          "-sc_threshold",
          "0"};
}

struct ClipCase {
  const char* name;
  const char* file;
  std::vector<std::string> arguments;
  int width, height;
  double expectedTimeInSeconds;  // the frame chosen, which ffmpeg -ss is compared at
};
void PrintTo(const ClipCase& row, std::ostream* out) { *out << row.name; }

class ClipCapture : public testing::TestWithParam<ClipCase> {};

double MeanByte(const std::vector<uint8_t>& frame) {
  return frame.empty() ? 0 : std::accumulate(frame.begin(), frame.end(), 0.0) / frame.size();
}

TEST_P(ClipCapture, DeliversTheChosenFrameAsFfmpegDecodesIt) {
  SKIP_WITHOUT_FFMPEG();
  const ClipCase& clip = GetParam();
  const std::string path = ClipMaker::Make(clip.file, clip.arguments);
  ASSERT_FALSE(path.empty());

  const capturetest::CaptureResult capture = CaptureOnce(path, clip.width, clip.height);
  ASSERT_EQ(capture.open, S_OK);
  ASSERT_EQ(capture.run, S_OK);
  ASSERT_EQ(capture.wait, S_OK);
  ASSERT_EQ(capture.frame.size(), static_cast<size_t>(3 * clip.width * clip.height));
  EXPECT_EQ(capture.info.samplesDelivered, 1);
  EXPECT_EQ(capture.info.sourceWidth, 320);
  EXPECT_EQ(capture.info.sourceHeight, 240);
  EXPECT_NEAR(capture.info.frameTimeInMicroseconds / 1e6, clip.expectedTimeInSeconds, 0.05);
  EXPECT_GT(MeanByte(capture.frame), 40) << "a black frame";

  const std::vector<uint8_t> reference =
      FfmpegFrame(path, clip.expectedTimeInSeconds, clip.width, clip.height);
  ASSERT_EQ(reference.size(), capture.frame.size());
  EXPECT_GE(testsupport::PeakSignalToNoise(capture.frame, reference), 25);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ClipCapture,
    testing::Values(
        ClipCase{"H264Mp4", "h264.mp4", With({"-c:v", "libx264", "-g", "100", "-pix_fmt", "yuv420p"}), 160,
                 120, 1.0},
        ClipCase{"Mpeg4PartTwo", "mpeg4.mp4", With({"-c:v", "mpeg4", "-g", "100", "-q:v", "3"}), 161, 121,
                 1.0},
        ClipCase{"Matroska", "h264.mkv", With({"-c:v", "libx264", "-g", "100"}), 160, 120, 1.0},
        ClipCase{
            "WebM", "vp8.webm",
            With({"-c:v", "libvpx", "-threads", "1", "-g", "100", "-deadline", "realtime", "-cpu-used", "8"}),
            160, 120, 1.0},
        // Probed rather than described by a header, and starting well after 0.
        ClipCase{"MpegTransportStream", "mpeg2.ts", With({"-c:v", "mpeg2video", "-g", "100", "-q:v", "3"}),
                 160, 120, 1.0},
        // Seeks by byte position land between keyframes: decoding starts at
        // the next keyframe, never at a frame whose references are missing.
        ClipCase{
            "HevcTransportStream", "hevc.ts",
            With({"-c:v", "libx265", "-x265-params", "log-level=error:keyint=100:min-keyint=100:scenecut=0"}),
            160, 120, 1.0},
        ClipCase{"Avi", "mpeg4.avi", With({"-c:v", "mpeg4", "-g", "100", "-q:v", "3"}), 64, 48, 1.0},
        // Video and sound: only the video stream is read.
        ClipCase{"WithSound",
                 "av.mp4",
                 {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                  "sine=duration=10", "-vf", "fade=t=in:st=0:d=1", "-c:v", "libx264", "-g", "100", "-c:a",
                  "aac", "-shortest"},
                 1,
                 1,
                 1.0},
        // Keyframes 3 s apart and 10 % at 2 s, 50 frames after the keyframe
        // at the start: the keyframe after 10 % is the picture.
        ClipCase{"FarKeyframe", "far-keyframe.mp4", TwentySecondsWithKeyframesEvery("75"), 160, 120, 3.0},
        // Keyframes 12 s apart: none after 10 % starts before half the
        // duration, and the keyframe before it, at the start, is black; the
        // next candidate, 1 % later, is decoded forward.
        ClipCase{"NoKeyframeBeforeHalf", "no-keyframe-before-half.mp4",
                 TwentySecondsWithKeyframesEvery("300"), 160, 120, 2.2},
        // A raw stream states no duration: the first decodable frame.
        ClipCase{"RawStream",
                 "raw.h264",
                 {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-f",
                  "h264"},
                 160,
                 120,
                 0.0}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  HRESULT expected;
};
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class OpenFailure : public testing::TestWithParam<FailureCase> {};

std::string FileFor(const char* name) {
  const std::string which = name;
  if (which == "AudioOnly")
    return ClipMaker::Make("sound.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"});
  if (which == "CoverPictureOnly")
    return ClipMaker::Make("cover.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-f", "lavfi", "-i",
                                         "color=red:size=64x64:duration=1", "-map", "0:a", "-map", "1:v",
                                         "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic"});
  if (which == "Fifo") {
    const std::string path = ClipMaker::PathFor("no-writer.fifo");
    return mkfifo(path.c_str(), 0600) == 0 ? path : "";
  }
  if (which == "Device") return "/dev/zero";
  if (which == "Folder") return ClipMaker::TempDir();
  if (which == "TextFile") {
    const std::string path = ClipMaker::PathFor("notes.txt");
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) return "";
    fputs("not a video, just some words\n", file);
    fclose(file);
    return path;
  }
  return ClipMaker::PathFor("no-such-clip.mp4");
}

TEST_P(OpenFailure, OpenSourceReportsWhy) {
  SKIP_WITHOUT_FFMPEG();
  const std::string path = FileFor(GetParam().name);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(CaptureOnce(path, 160, 120).open, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFailure,
                         testing::Values(FailureCase{"AudioOnly", kFrameCaptureNoVideo},
                                         FailureCase{"CoverPictureOnly", kFrameCaptureNoVideo},
                                         FailureCase{"TextFile", kFrameCaptureNotMedia},
                                         // Refused before anything opens them: the open of a FIFO
                                         // without a writer would block, a device's reads need not end.
                                         FailureCase{"Fifo", kFrameCaptureNotAFile},
                                         FailureCase{"Device", kFrameCaptureNotAFile},
                                         FailureCase{"Folder", E_ACCESSDENIED},
                                         FailureCase{"Missing", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// Sources that open as video but decode to nothing: the run ends at once
// without a sample, and says why.
class NoFrame : public testing::TestWithParam<testsupport::NoFrameClip> {};

TEST_P(NoFrame, RunEndsWithoutASample) {
  SKIP_WITHOUT_FFMPEG();
  const std::string path = GetParam().make();
  ASSERT_FALSE(path.empty());
  const capturetest::CaptureResult capture = CaptureOnce(path, 8, 8);
  ASSERT_EQ(capture.open, S_OK);
  EXPECT_EQ(capture.wait, S_FALSE);
  EXPECT_TRUE(capture.frame.empty());
  EXPECT_EQ(capture.info.samplesDelivered, 0);
  EXPECT_EQ(capture.info.lastRunResult, kFrameCaptureNoFrame);
}

INSTANTIATE_TEST_SUITE_P(Sources, NoFrame, testing::ValuesIn(testsupport::NoFrameClips()),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip whose second half is overwritten with noise: decoding still yields
// a frame, and nothing of the decoder's complaints reaches standard error.
TEST(FrameCapture, DamagedClipPrintsNothing) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clean =
      ClipMaker::Make("damaged-source.avi", With({"-c:v", "mpeg4", "-g", "10", "-q:v", "3"}));
  ASSERT_FALSE(clean.empty());
  const std::string damaged = ClipMaker::PathFor("damaged.avi");
  {
    FILE* in = fopen(clean.c_str(), "rb");
    FILE* out = fopen(damaged.c_str(), "wb");
    ASSERT_TRUE(in != nullptr && out != nullptr);
    std::vector<char> bytes(1 << 16);
    size_t total = 0, count = 0;
    uint32_t noise = 12345;
    while ((count = fread(bytes.data(), 1, bytes.size(), in)) > 0) {
      for (size_t i = 0; i < count; ++i, ++total)
        if (total > 20000 && total % 7 == 0) bytes[i] = static_cast<char>(noise = noise * 69069 + 1);
      fwrite(bytes.data(), 1, count, out);
    }
    fclose(in);
    fclose(out);
  }
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const capturetest::CaptureResult capture = CaptureOnce(damaged, 160, 120);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.open, S_OK);
  EXPECT_GE(capture.wait, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

}  // namespace
