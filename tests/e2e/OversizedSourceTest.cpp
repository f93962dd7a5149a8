// thumbnailer on small files that declare huge pictures, many streams or
// tables of millions of samples: every run ends within the budget of a
// thumbnailer of strangers' files, counted from its start (the open and the
// probe included), and says what refused the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/AtomPatch.h"
#include "tests/support/HostileMedia.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThumbnailerRun.h"

namespace {

using testsupport::Bytes;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::SplitLines;
const auto Ffmpeg = testsupport::RunFfmpeg;

constexpr auto kRunLimit = std::chrono::seconds(4);
constexpr long kMemoryLimitKb = 512 * 1024;
constexpr int kKillAfterSeconds = 30;

constexpr char kTooLargeLine[] = "Analyze failure: 80040306";
constexpr char kNoFrameLine[] = "Analyze failure: 80040305";
constexpr char kNotMediaLine[] = "Analyze failure: 80040301";
constexpr int kCaptureFailedStatus = 6;
constexpr uint32_t kHugeSide = 16000;

std::string Write(const TempFolder& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder / name;
  return testsupport::WriteFileBytes(path, bytes) ? path : std::string();
}

Bytes ReadBytes(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  return Bytes(text.begin(), text.end());
}

// An MP4 of `tracks` video tracks of one small frame, each of whose tables
// then declares `samples` samples of one byte, all in one chunk.
std::string MakeManySamplesMp4(const TempFolder& folder, int tracks, uint32_t samples) {
  const std::string one = folder / "one.mp4";
  if (!Ffmpeg(
          {"-f", "lavfi", "-i", "color=c=blue:size=16x16:rate=25", "-frames:v", "1", "-c:v", "mpeg4", one}))
    return "";
  std::vector<std::string> arguments = {"-i", one};
  for (int i = 0; i < tracks; ++i) arguments.insert(arguments.end(), {"-map", "0:v"});
  const std::string several = folder / "several.mp4";
  arguments.insert(arguments.end(), {"-c", "copy", several});
  if (!Ffmpeg(arguments)) return "";
  const Bytes patched = testsupport::DeclareManySamples(ReadBytes(several), samples);
  return Write(folder, "many-samples.mp4", patched);
}

// A fragmented MP4 of two small frames whose first track run then declares
// `samples` samples (its per-sample fields would lie past the run's end).
std::string MakeManyFragmentSamplesMp4(const TempFolder& folder, uint32_t samples) {
  const std::string fragmented = folder / "fragmented.mp4";
  if (!Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=16x16:rate=25", "-frames:v", "2", "-c:v", "mpeg4",
               "-movflags", "frag_keyframe+empty_moov", fragmented}))
    return "";
  Bytes bytes = ReadBytes(fragmented);
  const std::string text(bytes.begin(), bytes.end());
  const size_t run = text.find("trun");
  if (run == std::string::npos) return "";
  testsupport::PutU32(bytes, run + 8, samples);  // after the type, version and flags
  return Write(folder, "many-fragment-samples.mp4", bytes);
}

// One IDR picture of 16000 x 16000 in an MP4 whose sample description
// states width x height.
std::string MakeHugeH264Mp4(const TempFolder& folder, uint16_t width, uint16_t height) {
  const std::string small = Write(folder, "small.h264", AnnexB(testsupport::MakeFlatH264Picture(10, 8)));
  const std::string remuxed = folder / "small.mp4";
  if (small.empty() || !Ffmpeg({"-f", "h264", "-framerate", "25", "-i", small, "-c", "copy", remuxed}))
    return "";
  const testsupport::H264Picture huge = testsupport::MakeFlatH264Picture(kHugeSide / 16, kHugeSide / 16);
  Bytes sample(4, 0);  // the NAL unit's length, then the unit
  testsupport::PutU32(sample, 0, static_cast<uint32_t>(huge.slice.size()));
  sample.insert(sample.end(), huge.slice.begin(), huge.slice.end());
  const Bytes patched =
      testsupport::PatchAtoms(ReadBytes(remuxed), [&](const std::string& path, const Bytes& atom) {
        if (path == "mdat") return testsupport::MakeAtom("mdat", sample);
        if (path == "moov/trak/mdia/minf/stbl/stsd") return MakeAvcSampleDescriptions(huge, width, height);
        if (path == "moov/trak/mdia/minf/stbl/stsz")
          return testsupport::AtomBuilder("stsz")
              .U32(0)
              .U32(0)
              .U32(1)
              .U32(static_cast<uint32_t>(sample.size()))
              .Build();
        return atom;
      });
  return Write(folder, "huge-idr.mp4", patched);
}

// An HEVC stream of one picture whose parameters say 16000 x 16000.
std::string MakeHugeHevc(const TempFolder& folder) {
  const std::string small = folder / "small.hevc";
  if (!Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=256x256:rate=25", "-frames:v", "1", "-c:v", "libx265",
               "-x265-params", "log-level=none", small}))
    return "";
  return Write(folder, "huge.hevc", testsupport::WithHevcPictureSize(ReadBytes(small), kHugeSide, kHugeSide));
}

// One 4K picture, in as many streams of one transport stream.
std::string MakeManyStreamTs(const TempFolder& folder, int streams) {
  const std::string picture = Write(folder, "4k.h264", AnnexB(testsupport::MakeFlatH264Picture(240, 135)));
  if (picture.empty()) return "";
  std::vector<std::string> arguments = {"-f", "h264", "-framerate", "25", "-i", picture};
  for (int i = 0; i < streams; ++i) arguments.insert(arguments.end(), {"-map", "0:v"});
  const std::string ts = folder / "streams.ts";
  arguments.insert(arguments.end(), {"-c", "copy", "-f", "mpegts", ts});
  return Ffmpeg(arguments) ? ts : "";
}

struct OversizedCase {
  const char* name;
  std::function<std::string(const TempFolder&)> make;
  const char* line;  // the run's last line; nullptr: a thumbnail is made
  int status;
};

void PrintTo(const OversizedCase& row, std::ostream* out) { *out << row.name; }

const OversizedCase kOversizedCases[] = {
    {"WebpLosslessOfFreePixels",
     [](const TempFolder& f) {
       return Write(f, "free.webp", testsupport::MakeFreePixelsWebp(kHugeSide, kHugeSide));
     },
     kNoFrameLine, kCaptureFailedStatus},
    {"DeepInterlacedPng",
     [](const TempFolder& f) {
       return Write(f, "deep.png", testsupport::MakeInterlacedDeepPng(kHugeSide, kHugeSide));
     },
     kNoFrameLine, kCaptureFailedStatus},
    {"DeepTiff",
     [](const TempFolder& f) {
       return Write(f, "deep.tif", testsupport::MakeDeepTiff(kHugeSide, kHugeSide));
     },
     kNoFrameLine, kCaptureFailedStatus},
    {"GifOfAHugeScreen",
     [](const TempFolder& f) {
       return Write(f, "screen.gif", testsupport::MakeLargeScreenGif(kHugeSide, kHugeSide));
     },
     kTooLargeLine, kCaptureFailedStatus},
    {"RleBmp",
     [](const TempFolder& f) { return Write(f, "rle.bmp", testsupport::MakeRleBmp(kHugeSide, kHugeSide)); },
     kNoFrameLine, kCaptureFailedStatus},
    {"H264IdrInMp4", [](const TempFolder& f) { return MakeHugeH264Mp4(f, kHugeSide, kHugeSide); },
     kTooLargeLine, kCaptureFailedStatus},
    // The sample description understates the picture: only the decoder's
    // own limit stands in the way.
    {"H264IdrInMp4DeclaredSmall", [](const TempFolder& f) { return MakeHugeH264Mp4(f, 160, 128); },
     kNoFrameLine, kCaptureFailedStatus},
    {"HevcStream", MakeHugeHevc, kTooLargeLine, kCaptureFailedStatus},
    {"TransportStreamOf150Pictures", [](const TempFolder& f) { return MakeManyStreamTs(f, 150); }, nullptr,
     0},
    {"Mp4Of30MillionSamples", [](const TempFolder& f) { return MakeManySamplesMp4(f, 1, 30'000'000); },
     kNotMediaLine, kCaptureFailedStatus},
    {"FragmentedMp4Of30MillionSamples",
     [](const TempFolder& f) { return MakeManyFragmentSamplesMp4(f, 30'000'000); }, kNotMediaLine,
     kCaptureFailedStatus},
    {"Mp4Of4TracksOf50MillionSamples",
     [](const TempFolder& f) { return MakeManySamplesMp4(f, 4, 50'000'000); }, kNotMediaLine,
     kCaptureFailedStatus},
};

class OversizedSourceTest : public testing::TestWithParam<OversizedCase> {};

TEST_P(OversizedSourceTest, EndsWithinTheBudgetAndSaysWhy) {
  const OversizedCase& row = GetParam();
  TempFolder folder("oversized-source");
  const std::string source = row.make(folder);
  ASSERT_FALSE(source.empty());
  const std::string target = folder / "thumb.jpg";

  const testsupport::TimedRun timed = testsupport::RunThumbnailerTimed(source, target, kKillAfterSeconds);
  const ProcessResult& run = timed.result;
  const std::chrono::milliseconds elapsed = timed.elapsed;
  // The figures of each row, for the record of what the limits cost.
  std::cout << row.name << ": " << std::filesystem::file_size(source) << " bytes, " << elapsed.count()
            << " ms, " << run.peakResidentKb / 1024 << " MiB, status " << run.exitStatus << "\n";

  EXPECT_EQ(run.signalNumber, 0) << run.out << run.err;
  EXPECT_LT(elapsed, kRunLimit);
  EXPECT_LT(run.peakResidentKb, kMemoryLimitKb);
  EXPECT_EQ(run.exitStatus, row.status) << run.out;
  const std::vector<std::string> lines = SplitLines(run.out);
  if (row.line != nullptr) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), row.line) << run.out;
    EXPECT_FALSE(std::filesystem::exists(target));
  } else {
    EXPECT_GT(std::filesystem::exists(target) ? std::filesystem::file_size(target) : 0u, 0u) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OversizedSourceTest, testing::ValuesIn(kOversizedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
