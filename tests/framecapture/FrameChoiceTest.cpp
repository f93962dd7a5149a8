// Which frame the component delivers and how it looks: only clean frames,
// never a flat or black one where the clip has better, and HDR pictures in
// the colours FFmpeg's own tone mapping gives them. Clips are made by ffmpeg
// at test time; references are what ffmpeg decodes or converts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/framecapture/CaptureHarness.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/FrameCompare.h"
#include "tests/support/NoFrameClips.h"
#include "tests/support/ProcessRunner.h"

using capturetest::CaptureOnce;
using capturetest::FfmpegFrame;
using testsupport::ClipMaker;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct ClipCase {
  const char* name;
  const char* file;
  std::vector<std::string> arguments;
};
void PrintTo(const ClipCase& row, std::ostream* out) { *out << row.name; }

capturetest::CaptureResult CaptureClip(const ClipCase& clip, std::string* path) {
  *path = ClipMaker::Make(clip.file, clip.arguments);
  if (path->empty()) return {};
  return CaptureOnce(*path, kWidth, kHeight);
}

// What ffmpeg decodes at the time of the frame the capture delivered.
std::vector<uint8_t> FfmpegFrameAtCaptureTime(const std::string& path,
                                              const capturetest::CaptureResult& capture) {
  return FfmpegFrame(path, capture.info.frameTimeInMicroseconds / 1e6, kWidth, kHeight);
}

// Luma of BGR pixels (BT.709 weights), 0..255.
std::vector<double> Luma(const std::vector<uint8_t>& bgr) {
  std::vector<double> luma;
  for (size_t i = 0; i + 2 < bgr.size(); i += 3)
    luma.push_back(0.0722 * bgr[i] + 0.7152 * bgr[i + 1] + 0.2126 * bgr[i + 2]);
  return luma;
}

double Deviation(const std::vector<double>& values) {
  double sum = 0, squares = 0;
  for (double value : values) {
    sum += value;
    squares += value * value;
  }
  const double mean = sum / values.size();
  return std::sqrt(squares / values.size() - mean * mean);
}

// Mean of channel (0 blue, 1 green, 2 red) of BGR pixels.
double MeanOf(const std::vector<uint8_t>& bgr, int channel) {
  double sum = 0;
  for (size_t i = channel; i < bgr.size(); i += 3) sum += bgr[i];
  return sum / (bgr.size() / 3);
}

// Decoding that starts where references are missing: the frame delivered is
// the one ffmpeg decodes from the start at the same time, not a grey or
// smeared picture built on pictures that were never decoded.
class CleanFrame : public testing::TestWithParam<ClipCase> {};

TEST_P(CleanFrame, MatchesFfmpegAtTheSameTime) {
  SKIP_WITHOUT_FFMPEG();
  std::string path;
  const capturetest::CaptureResult capture = CaptureClip(GetParam(), &path);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(capture.open, S_OK);
  ASSERT_EQ(capture.wait, S_OK);
  ASSERT_EQ(capture.frame.size(), static_cast<size_t>(3 * kWidth * kHeight));
  ASSERT_GE(capture.info.frameTimeInMicroseconds, 0);
  const std::vector<uint8_t> reference = FfmpegFrameAtCaptureTime(path, capture);
  ASSERT_EQ(reference.size(), capture.frame.size());
  EXPECT_GE(testsupport::PeakSignalToNoise(capture.frame, reference), 25)
      << "frame at " << capture.info.frameTimeInMicroseconds << " us";
}

// x265's defaults: open GOPs, whose CRA pictures are followed by RASL
// pictures referring to the GOP before, and B frames.
std::vector<std::string> OpenGopHevc(const char* seconds, const char* keyint) {
  return {"-f",
          "lavfi",
          "-i",
          std::string("testsrc2=size=320x240:rate=25:duration=") + seconds,
          "-c:v",
          "libx265",
          "-x265-params",
          std::string("log-level=error:open-gop=1:bframes=4:keyint=") + keyint + ":min-keyint=" + keyint +
              ":scenecut=0",
          "-output_ts_offset",
          "3.7"};
}

INSTANTIATE_TEST_SUITE_P(Clips, CleanFrame,
                         testing::Values(
                             // 10 % lies 25 frames after the first keyframe: decoded forward.
                             ClipCase{"HevcOpenGopForward", "open-gop-forward.ts", OpenGopHevc("10", "50")},
                             // 10 % lies far from the keyframe before: the CRA picture after it
                             // is decoded alone.
                             ClipCase{"HevcOpenGopKeyframeAfter", "open-gop-after.ts",
                                      OpenGopHevc("20", "100")},
                             // A camera's half second of 1080i in an M2TS file that starts late:
                             // a seek into it finds no keyframe, so it is read from its start.
                             ClipCase{"InterlacedShortTransportStream",
                                      "camera.mts",
                                      {"-f",
                                       "lavfi",
                                       "-i",
                                       "testsrc2=size=1920x1080:rate=50:duration=0.5",
                                       "-vf",
                                       "tinterlace=interleave_top,fieldorder=tff",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "ultrafast",
                                       "-flags",
                                       "+ildct+ilme",
                                       "-x264-params",
                                       "tff=1",
                                       "-g",
                                       "12",
                                       "-f",
                                       "mpegts",
                                       "-mpegts_m2ts_mode",
                                       "1",
                                       "-output_ts_offset",
                                       "10"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrimmedCase {
  const char* name;
  const char* keyframeInterval;  // frames, in a 30 frames/s source
  double frameSeconds;           // where the rules land
};
void PrintTo(const TrimmedCase& row, std::ostream* out) { *out << row.name; }

// A clip cut without re-encoding, as phones and editors trim: 5.3 s from
// 3.1 s into a 1280x720 H.264 High source, so that the file keeps the
// keyframe at 0 and its edit list starts the presentation 3.1 s later. That
// keyframe is no picture of the video; the frame delivered is one of the
// presentation, the one the rules choose.
class TrimmedClip : public testing::TestWithParam<TrimmedCase> {};

TEST_P(TrimmedClip, GivesAFrameOfThePresentation) {
  SKIP_WITHOUT_FFMPEG();
  const std::string name = GetParam().name;
  const std::string source = ClipMaker::Make(
      name + "-source.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=9", "-c:v", "libx264", "-profile:v",
       "high", "-preset", "veryfast", "-g", GetParam().keyframeInterval, "-keyint_min",
       GetParam().keyframeInterval, "-sc_threshold", "0", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(source.empty());
  const std::string path =
      ClipMaker::Make(name + ".mov", {"-ss", "3.1", "-i", source, "-t", "5.3", "-c", "copy"});
  ASSERT_FALSE(path.empty());
  const capturetest::CaptureResult capture = CaptureOnce(path, kWidth, kHeight);
  ASSERT_EQ(capture.wait, S_OK);
  ASSERT_EQ(capture.frame.size(), static_cast<size_t>(3 * kWidth * kHeight));
  EXPECT_NEAR(capture.info.frameTimeInMicroseconds / 1e6, GetParam().frameSeconds, 0.005);
  const std::vector<uint8_t> reference = FfmpegFrameAtCaptureTime(path, capture);
  ASSERT_EQ(reference.size(), capture.frame.size());
  EXPECT_GE(testsupport::PeakSignalToNoise(capture.frame, reference), 25);
}

INSTANTIATE_TEST_SUITE_P(Clips, TrimmedClip,
                         testing::Values(
                             // The source's next keyframe, at 8 s, is 4.9 s into the presentation:
                             // decoded alone, where reaching 10 % would mean 109 frames from 0.
                             TrimmedCase{"KeyframeAfter", "240", 4.9},
                             // No keyframe after: decoded forward from the hidden one to the first
                             // frame at or after 10 % (0.53 s), skipping frames nothing refers to.
                             TrimmedCase{"NoKeyframeAfter", "600", 17.0 / 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files whose every frame looks unclean to a strict rule (behind an edit
// list's pre-roll, or damaged): the picture FFmpeg shows, at the time the
// rules choose.
class RefusedByStrictRules : public testing::TestWithParam<testsupport::FrameClip> {};

TEST_P(RefusedByStrictRules, GivesThePictureFfmpegShows) {
  SKIP_WITHOUT_FFMPEG();
  const std::string path = GetParam().make();
  ASSERT_FALSE(path.empty());
  const capturetest::CaptureResult capture = CaptureOnce(path, kWidth, kHeight);
  ASSERT_EQ(capture.wait, S_OK);
  ASSERT_EQ(capture.frame.size(), static_cast<size_t>(3 * kWidth * kHeight));
  double at = 0;  // a one-frame file: its frame
  if (GetParam().frameSeconds >= 0) {
    at = capture.info.frameTimeInMicroseconds / 1e6;
    EXPECT_NEAR(at, GetParam().frameSeconds, 0.005);
  }
  const std::vector<uint8_t> reference = FfmpegFrame(path, at, kWidth, kHeight);
  ASSERT_EQ(reference.size(), capture.frame.size());
  EXPECT_GE(testsupport::PeakSignalToNoise(capture.frame, reference), 25);
}

INSTANTIATE_TEST_SUITE_P(Clips, RefusedByStrictRules, testing::ValuesIn(testsupport::RefusedFrameClips()),
                         [](const auto& info) { return std::string(info.param.name); });

// Clips that open on a picture not worth showing: the thumbnail has detail.
class WorthShowing : public testing::TestWithParam<ClipCase> {};

TEST_P(WorthShowing, IsNotFlat) {
  SKIP_WITHOUT_FFMPEG();
  std::string path;
  const capturetest::CaptureResult capture = CaptureClip(GetParam(), &path);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(capture.wait, S_OK);
  ASSERT_EQ(capture.frame.size(), static_cast<size_t>(3 * kWidth * kHeight));
  EXPECT_GE(Deviation(Luma(capture.frame)), 6.0);
  // The same file gives the same frame.
  const capturetest::CaptureResult again = CaptureOnce(path, kWidth, kHeight);
  EXPECT_EQ(again.info.frameTimeInMicroseconds, capture.info.frameTimeInMicroseconds);
  EXPECT_EQ(again.frame, capture.frame);
}

INSTANTIATE_TEST_SUITE_P(Clips, WorthShowing,
                         testing::Values(
                             // Black for the first 30 % (6 of 20 s), keyframes 2 s apart.
                             ClipCase{"BlackUntilThirtyPercent",
                                      "black-opening.mp4",
                                      {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20",
                                       "-vf", "fade=t=in:st=6:d=0.04", "-c:v", "libx264", "-g", "50"}},
                             // A 3 s title card of one colour, then the picture; keyframes 10 s apart.
                             ClipCase{"FlatTitleCard",
                                      "title-card.mp4",
                                      {"-f", "lavfi", "-i",
                                       "color=c=0x3050a0:size=320x240:rate=25:duration=3", "-f", "lavfi",
                                       "-i", "testsrc2=size=320x240:rate=25:duration=17", "-filter_complex",
                                       "[0][1]concat=n=2:v=1", "-c:v", "libx264", "-g", "250"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip with nothing worth showing still gives a frame: the first candidate.
TEST(FrameChoice, AllBlackClipGivesTheFrameAtTenPercent) {
  SKIP_WITHOUT_FFMPEG();
  const std::string path = ClipMaker::Make(
      "all-black.mp4",
      {"-f", "lavfi", "-i", "color=black:size=320x240:rate=25:duration=10", "-c:v", "libx264", "-g", "25"});
  ASSERT_FALSE(path.empty());
  const capturetest::CaptureResult capture = CaptureOnce(path, kWidth, kHeight);
  ASSERT_EQ(capture.wait, S_OK);
  EXPECT_NEAR(capture.info.frameTimeInMicroseconds / 1e6, 1.0, 0.05);
  EXPECT_LT(MeanOf(capture.frame, 1), 20);
}

bool HasZscale() {
  const testsupport::ProcessResult filters = testsupport::RunProcess("ffmpeg", {"-hide_banner", "-filters"});
  return filters.out.find(" zscale ") != std::string::npos;
}

struct ColourCase {
  const char* name;
  const char* transfer;  // ffmpeg's name of the clip's transfer
};
void PrintTo(const ColourCase& row, std::ostream* out) { *out << row.name; }

// HDR clips made from a test pattern by zscale and tagged as phones tag
// them: the thumbnail's mean luma and colour lie near FFmpeg's own
// tone-mapped frame (zscale to linear light, tonemap=hable, BT.709).
class HdrColour : public testing::TestWithParam<ColourCase> {};

TEST_P(HdrColour, MatchesFfmpegToneMapping) {
  SKIP_WITHOUT_FFMPEG();
  if (!HasZscale()) GTEST_SKIP() << "ffmpeg has no zscale filter";
  const std::string transfer = GetParam().transfer;
  const std::string path =
      ClipMaker::Make(std::string(GetParam().name) + ".mp4",
                      {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-vf",
                       "format=gbrp,zscale=tin=bt709:pin=bt709:t=" + transfer +
                           ":p=bt2020:m=2020_ncl:r=limited:npl=100,format=yuv420p10le",
                       "-c:v", "libx265", "-x265-params", "log-level=error", "-color_primaries", "bt2020",
                       "-color_trc", transfer, "-colorspace", "bt2020nc", "-color_range", "tv"});
  ASSERT_FALSE(path.empty());
  const capturetest::CaptureResult capture = CaptureOnce(path, kWidth, kHeight);
  ASSERT_EQ(capture.wait, S_OK);
  ASSERT_EQ(capture.frame.size(), static_cast<size_t>(3 * kWidth * kHeight));

  const std::string moment = std::to_string(capture.info.frameTimeInMicroseconds / 1e6);
  const testsupport::ProcessResult run = testsupport::RunProcess(
      "ffmpeg",
      {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-ss", moment, "-frames:v", "1", "-vf",
       "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
       "zscale=t=bt709:m=bt709:r=tv,format=yuv420p,scale=160:120:flags=bicubic",
       "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<uint8_t> reference(run.out.begin(), run.out.end());
  ASSERT_EQ(reference.size(), capture.frame.size());

  const std::vector<double> luma = Luma(capture.frame), referenceLuma = Luma(reference);
  double mean = 0, referenceMean = 0;
  for (size_t i = 0; i < luma.size(); ++i) {
    mean += luma[i] / luma.size();
    referenceMean += referenceLuma[i] / luma.size();
  }
  EXPECT_NEAR(mean, referenceMean, 4.0);
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_NEAR(MeanOf(capture.frame, channel), MeanOf(reference, channel), 5.0) << "channel " << channel;
  // Not the washed-out picture of a conversion that takes it for SDR.
  EXPECT_GE(testsupport::PeakSignalToNoise(capture.frame, reference), 22);
}

INSTANTIATE_TEST_SUITE_P(Transfers, HdrColour,
                         testing::Values(ColourCase{"Pq", "smpte2084"}, ColourCase{"Hlg", "arib-std-b67"}),
                         [](const auto& info) { return std::string(info.param.name); });

// SDR sources whose depth or range differ from the usual keep their colours.
class SdrColour : public testing::TestWithParam<ClipCase> {};

TEST_P(SdrColour, MatchesFfmpeg) {
  SKIP_WITHOUT_FFMPEG();
  std::string path;
  const capturetest::CaptureResult capture = CaptureClip(GetParam(), &path);
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(capture.wait, S_OK);
  const std::vector<uint8_t> reference = FfmpegFrameAtCaptureTime(path, capture);
  ASSERT_EQ(reference.size(), capture.frame.size());
  EXPECT_GE(testsupport::PeakSignalToNoise(capture.frame, reference), 25);
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_NEAR(MeanOf(capture.frame, channel), MeanOf(reference, channel), 3.0) << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, SdrColour,
    testing::Values(ClipCase{"TenBitBt709",
                             "ten-bit.mkv",
                             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v",
                              "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
                              "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}},
                    ClipCase{"FullRange",
                             "full-range.mp4",
                             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v",
                              "libx264", "-pix_fmt", "yuvj420p", "-color_range", "pc"}},
                    ClipCase{"Bt601Tagged",
                             "bt601.mp4",
                             {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v",
                              "libx264", "-pix_fmt", "yuv420p", "-colorspace", "smpte170m"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
