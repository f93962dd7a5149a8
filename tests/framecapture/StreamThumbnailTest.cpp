// The frame of a video handed over as a stream, as a shell's thumbnail
// handler asks for it: the same picture a capture of the file delivers, its
// shape kept within the box, hostile bytes refused as for a file, and the
// time budget kept however slowly the stream gives its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/FrameFit.h"
#include "framecapture/ShownPicture.h"
#include "framecapture/SourceFormats.h"
#include "framecapture/StreamThumbnail.h"
#include "tests/framecapture/CaptureHarness.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/FrameCompare.h"
#include "tests/support/MemorySourceStream.h"
#include "thumbnailhandler/HandledExtensions.h"

using framecapture::CaptureFittedFrame;
using framecapture::FittedFrame;
using framecapture::SourceStream;
using testsupport::ClipMaker;
using testsupport::MemorySourceStream;

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::unique_ptr<SourceStream> StreamOf(std::string bytes) {
  return std::make_unique<MemorySourceStream>(std::move(bytes));
}

// ------------------------------------------------------------ the box

struct FitCase {
  const char* name;
  int storedWidth, storedHeight;
  AVRational sampleAspect;
  bool transposed;
  int longestSide;
  int width, height;
};
void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

const FitCase kFitCases[] = {
    {"Landscape", 1280, 720, {1, 1}, false, 128, 128, 72},
    {"PortraitTurned", 1280, 720, {1, 1}, true, 128, 72, 128},
    {"StoredPortrait", 720, 1280, {1, 1}, false, 256, 144, 256},
    {"AnamorphicWide", 720, 576, {64, 45}, false, 256, 256, 144},
    {"AnamorphicTurned", 720, 576, {64, 45}, true, 256, 144, 256},
    {"Square", 500, 500, {1, 1}, false, 96, 96, 96},
    {"Upscaled", 160, 120, {1, 1}, false, 1024, 1024, 768},
    {"ThinnestSideStaysOnePixel", 4000, 2, {1, 1}, false, 100, 100, 1},
    {"HostileAspect", 65535, 65535, {INT32_MAX, 1}, false, 256, 256, 1},
    {"HostileAspectTurned", 65535, 65535, {1, INT32_MAX}, true, 256, 256, 1},
    {"NoSize", 0, 0, {1, 1}, false, 64, 64, 64},
};

class FitShownPictureTest : public testing::TestWithParam<FitCase> {};

// The handler's box is a square of the shell's size.
TEST_P(FitShownPictureTest, LongestSideFillsTheBoxAndTheShapeIsKept) {
  const FitCase& row = GetParam();
  const framecapture::FrameSize size = framecapture::FitInBox(
      framecapture::DisplayedSize(row.storedWidth, row.storedHeight, row.sampleAspect.num,
                                  row.sampleAspect.den, row.transposed),
      row.longestSide, row.longestSide);
  EXPECT_EQ(size.width, row.width);
  EXPECT_EQ(size.height, row.height);
}

INSTANTIATE_TEST_SUITE_P(Table, FitShownPictureTest, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ clips

// Four seconds whose frames all differ, softened so that scaling before or
// after turning differs only a little.
const std::vector<std::string> kPattern = {"-f", "lavfi", "-i",
                                           "testsrc2=size=320x240:rate=25:duration=4,gblur=sigma=2"};

std::vector<std::string> PatternWith(std::vector<std::string> encoding) {
  std::vector<std::string> arguments = kPattern;
  arguments.insert(arguments.end(), encoding.begin(), encoding.end());
  return arguments;
}

struct ShapeCase {
  const char* name;
  const char* file;
  std::vector<std::string> arguments;
  int longestSide;
  int width, height;                // the shown picture fitted into the box
  const char* rotateTag = nullptr;  // the track turned by ffmpeg's rotate=..., copied from the clip made
};
void PrintTo(const ShapeCase& row, std::ostream* out) { *out << row.name; }

const ShapeCase kShapeCases[] = {
    {"Landscape", "stream-landscape.mp4", PatternWith({"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 160, 160,
     120},
    {"RotatedPortrait", "stream-rotated.mp4", PatternWith({"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 160,
     120, 160, "90"},
    {"AnamorphicMatroska", "stream-anamorphic.mkv", PatternWith({"-vf", "setsar=16/9", "-c:v", "mpeg4"}), 256,
     256, 108},
    {"VideoOnlyWebm", "stream-video.webm", PatternWith({"-c:v", "libvpx", "-b:v", "200k"}), 96, 96, 72},
    {"MpegTransportStream", "stream-clip.ts", PatternWith({"-c:v", "mpeg2video"}), 200, 200, 150},
};

class StreamThumbnailShapeTest : public testing::TestWithParam<ShapeCase> {};

// The file's own capture at the fitted size is the reference: the stream
// path must give the very same bytes, only reached through another reader.
TEST_P(StreamThumbnailShapeTest, SamePictureAsTheFileInTheFittedShape) {
  SKIP_WITHOUT_FFMPEG();
  const ShapeCase& row = GetParam();
  std::string clip = ClipMaker::Make(row.file, row.arguments);
  ASSERT_FALSE(clip.empty());
  if (row.rotateTag != nullptr) {
    clip = ClipMaker::Make(std::string("turned-") + row.file, {"-i", clip, "-c", "copy", "-metadata:s:v",
                                                               std::string("rotate=") + row.rotateTag});
    ASSERT_FALSE(clip.empty());
  }

  FittedFrame frame;
  ASSERT_EQ(CaptureFittedFrame(StreamOf(ReadWhole(clip)), row.longestSide, &frame), S_OK);
  EXPECT_EQ(frame.width, row.width);
  EXPECT_EQ(frame.height, row.height);
  ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height * 3);

  const capturetest::CaptureResult file = capturetest::CaptureOnce(clip, row.width, row.height);
  ASSERT_EQ(file.info.lastRunResult, S_OK);
  EXPECT_EQ(frame.pixels, file.frame);
  // And that picture is the one FFmpeg shows at that moment.
  const std::vector<uint8_t> ffmpeg =
      capturetest::FfmpegFrame(clip, file.info.frameTimeInMicroseconds / 1e6, row.width, row.height);
  EXPECT_GE(testsupport::PeakSignalToNoise(frame.pixels, ffmpeg), 25.0);
}

INSTANTIATE_TEST_SUITE_P(Table, StreamThumbnailShapeTest, testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ hostile bytes

std::string HlsPlaylist(const std::string& segment) {
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
         "#EXTINF:2.0,\n" +
         segment + "\n#EXT-X-ENDLIST\n";
}

struct HostileBytes {
  const char* name;
  std::string bytes;
};
void PrintTo(const HostileBytes& row, std::ostream* out) { *out << row.name; }

const HostileBytes kHostileBytes[] = {
    {"HlsPlaylist", HlsPlaylist("private.ts")},
    {"HlsPlaylistNamingAFileUrl", HlsPlaylist("file:/etc/passwd")},
    {"HlsMasterPlaylistListingItself",
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nself.mp4\n#EXT-X-STREAM-INF:BANDWIDTH=200000\nself.mp4\n"},
    {"DashManifest",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
     "mediaPresentationDuration=\"PT2S\" minBufferTime=\"PT1S\" "
     "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n<Period><AdaptationSet mimeType=\"video/mp4\">"
     "<Representation id=\"1\" bandwidth=\"100000\" codecs=\"avc1.64000d\" width=\"160\" height=\"120\">"
     "<BaseURL>private.mp4</BaseURL><SegmentBase/></Representation></AdaptationSet></Period></MPD>\n"},
    {"ConcatList", "ffconcat version 1.0\nfile private.mp4\n"},
    {"VobSubIndex",
     "# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\nid: en, index: 0\n"
     "timestamp: 00:00:00:000, filepos: 000000000\n"},
    {"Text", std::string(100000, 'x')},
    {"Empty", ""},
};

class StreamThumbnailHostileTest : public testing::TestWithParam<HostileBytes> {};

TEST_P(StreamThumbnailHostileTest, IsNotMedia) {
  FittedFrame frame;
  EXPECT_EQ(CaptureFittedFrame(StreamOf(GetParam().bytes), 256, &frame), kFrameCaptureNotMedia);
  EXPECT_TRUE(frame.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, StreamThumbnailHostileTest, testing::ValuesIn(kHostileBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// What a stream answers when it cannot move (STG_E_INVALIDFUNCTION).
constexpr HRESULT kSeekRefused = static_cast<HRESULT>(0x80030001L);

// A stream that fails is a failure of the capture, never a crash or a hang.
class FailingStream final : public SourceStream {
 public:
  explicit FailingStream(bool seekFails) : seekFails_(seekFails) {}
  HRESULT Read(uint8_t*, uint32_t, uint32_t* read) override {
    *read = 0;
    return E_FAIL;
  }
  HRESULT Seek(int64_t, int, int64_t* position) override {
    *position = 0;
    return seekFails_ ? kSeekRefused : S_OK;
  }
  HRESULT Size(int64_t*) override { return E_NOTIMPL; }

 private:
  bool seekFails_;
};

TEST(StreamThumbnailFailureTest, FailingStreamsAndBadBoxes) {
  FittedFrame frame;
  EXPECT_EQ(CaptureFittedFrame(std::make_unique<FailingStream>(true), 256, &frame), kSeekRefused);
  EXPECT_EQ(CaptureFittedFrame(std::make_unique<FailingStream>(false), 256, &frame), kFrameCaptureNotMedia);
  EXPECT_EQ(CaptureFittedFrame(StreamOf("x"), 0, &frame), E_INVALIDARG);
  EXPECT_TRUE(frame.pixels.empty());
}

// A stream that trickles its bytes, too slowly for even the first picture
// to arrive: the capture gives up at its budget.
TEST(StreamThumbnailBudgetTest, SlowStreamEndsWithinTheBudget) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip =
      ClipMaker::Make("stream-large.mkv", PatternWith({"-c:v", "mpeg4", "-q:v", "1", "-s", "640x480"}));
  ASSERT_FALSE(clip.empty());
  std::string bytes = ReadWhole(clip);
  ASSERT_GT(bytes.size(), 500000u);
  FittedFrame frame;
  const auto start = std::chrono::steady_clock::now();
  const HRESULT result = CaptureFittedFrame(
      std::make_unique<MemorySourceStream>(std::move(bytes), 4, std::chrono::microseconds(1000)), 256,
      &frame);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, kFrameCaptureTimedOut) << std::hex << result;
  EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
}

// ------------------------------------------------------------ the extensions

// Each extension the handler is registered for is one that a demuxer of the
// allow list claims, and every video container of the list has one.
TEST(HandledExtensionsTest, MatchTheAllowList) {
  const std::string allowed = std::string(",") + framecapture::SourceDemuxers() + ",";
  std::string covered = ",";
  for (const thumbnailhandler::HandledExtension& entry : thumbnailhandler::HandledExtensions()) {
    SCOPED_TRACE(entry.extension);
    ASSERT_EQ(entry.extension[0], '.');
    EXPECT_NE(allowed.find(std::string(",") + entry.demuxer + ","), std::string::npos);
    const AVInputFormat* demuxer = av_find_input_format(entry.demuxer);
    ASSERT_NE(demuxer, nullptr);
    // Demuxers that name their extensions must name this one; FFmpeg's
    // lists lack Apple's MP4 video (its "m4v" is raw MPEG-4 video) and Ogg
    // video.
    const bool unlisted = std::string(entry.extension) == ".m4v" || std::string(entry.extension) == ".ogv";
    if (demuxer->extensions != nullptr && !unlisted) {
      EXPECT_TRUE(av_match_ext(("x" + std::string(entry.extension)).c_str(), demuxer->extensions))
          << demuxer->extensions;
    }
    covered += std::string(entry.demuxer) + ",";
  }
  std::stringstream names(framecapture::SourceDemuxers());
  std::string name;
  while (std::getline(names, name, ',')) {
    // Single pictures have the system's own thumbnails; FLV recorded from a
    // live server is FLV by its extension.
    const bool picture = name.find("_pipe") != std::string::npos || name == "gif";
    if (picture || name == "live_flv") continue;
    EXPECT_NE(covered.find("," + name + ","), std::string::npos) << name << " has no extension";
  }
}

}  // namespace
