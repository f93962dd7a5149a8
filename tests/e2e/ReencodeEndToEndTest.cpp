// atomfix -reencode on the files people have: phone clips, downloads in
// Matroska and WebM, camera streams in MPEG-TS, a video without sound, one
// that plays already. Each output is checked by atomfix's own report and by
// ffprobe: what a PSP plays (profile, level, size, rate, sound), the streams
// in step and as long as the source, and a stream that played copied byte
// for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::ClipMaker;
using testsupport::PacketHashes;
using testsupport::ProcessResult;
using testsupport::RunAtomfix;
using testsupport::SplitLines;
using testsupport::StreamField;

// Makes short clips with ffmpeg, runs atomfix -reencode on them and compares the report and the
// probed output with what the table expects. Each table row holds both the recipe for its source
// and the expected result, so the one parameterized test serves them all. Further tests cover a
// run that is ended or refused, the progress line on a terminal, and malformed firmware versions,
// which must be turned down before the source matters.
constexpr char kPlaysLine[] = "Output check: compatible with PSP, plays on system software 3.30";
// Has to match the "-t 2" that Lavfi adds and the one written out in the Hevc4kTenBitPq row, since
// output lengths are measured against it.
constexpr double kSeconds = 2.0;

// The generated sources have no end of their own. "-t" stands after the inputs, so it limits the
// output, and the encoder options that Joined appends belong to that same output.
std::vector<std::string> Lavfi(const std::string& video, bool sound,
                               const std::string& soundSource = "sine=frequency=440:sample_rate=48000") {
  std::vector<std::string> arguments = {"-f", "lavfi", "-i", video};
  if (sound) arguments.insert(arguments.end(), {"-f", "lavfi", "-i", soundSource});
  arguments.insert(arguments.end(), {"-t", "2"});
  return arguments;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The two copied flags are independent of each other. hasSound describes the source only: the
// output is expected to have an AAC track even when it is false. The rate must be written as a
// fraction, because FrameSeconds splits it at the slash.
struct ReencodeCase {
  const char* name;
  const char* file;
  std::vector<std::string> make;  // ffmpeg's arguments before the output
  const char* rotate;             // a turn tag put on the video by a copy, or null
  bool videoCopied;
  bool soundCopied;
  bool hasSound;
  const char* profile;  // of the output's video
  int width;
  int height;
  const char* rate;  // r_frame_rate of the output's video
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const ReencodeCase& row, std::ostream* out) { *out << row.name; }

// Re-encoded pictures come out at 480x272 whatever the source size, while the copied 320x240 one
// keeps its size. Rates up to 30 stay as they are, 24000/1001 and 25/1 among them, and the 60 of
// the phone clip becomes 30/1. That row also shows the streams being judged apart: its picture is
// encoded again and its AAC sound is copied.
const ReencodeCase kCases[] = {
    {"PhoneClip1080p60HighRotated", "phone.mp4",
     Joined(Lavfi("testsrc2=size=1920x1080:rate=60", true),
            {"-c:v", "libx264", "-profile:v", "high", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a",
             "aac"}),
     "90", false, true, true, "Main", 480, 272, "30/1"},
    {"Vp9AndOpusInWebm", "download.webm",
     Joined(Lavfi("testsrc2=size=640x360:rate=30", true),
            {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}),
     nullptr, false, false, true, "Main", 480, 272, "30/1"},
    {"Mpeg2InTransportStream", "camera.ts",
     Joined(Lavfi("testsrc2=size=720x576:rate=25", true), {"-c:v", "mpeg2video", "-c:a", "mp2"}), nullptr,
     false, false, true, "Main", 480, 272, "25/1"},
    {"InterlacedH264AndAc3FromACamera", "camera.mts",
     Joined(Lavfi("testsrc2=size=1920x1080:rate=25", true),
            {"-c:v", "libx264", "-preset", "veryfast", "-flags", "+ildct+ilme", "-x264opts", "tff=1", "-c:a",
             "ac3"}),
     nullptr, false, false, true, "Main", 480, 272, "25/1"},
    {"VideoWithoutSound", "silent.mp4",
     Joined(Lavfi("testsrc2=size=480x272:rate=30000/1001", false),
            {"-c:v", "libx264", "-profile:v", "main", "-level", "3.0", "-pix_fmt", "yuv420p"}),
     nullptr, true, false, false, "Main", 480, 272, "30000/1001"},
    {"PlaysAlready", "plays.mp4",
     Joined(Lavfi("testsrc2=size=320x240:rate=30000/1001", true),
            {"-c:v", "libx264", "-profile:v", "baseline", "-level", "3.0", "-pix_fmt", "yuv420p", "-c:a",
             "aac", "-ac", "2"}),
     nullptr, true, true, true, "Constrained Baseline", 320, 240, "30000/1001"},
    {"FiveOneSoundInMatroska", "surround.mkv",
     Joined(Lavfi("testsrc2=size=1280x720:rate=24000/1001", true,
                  "sine=frequency=440:sample_rate=48000,aformat=channel_layouts=5.1"),
            {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "ac3"}),
     nullptr, false, false, true, "Main", 480, 272, "24000/1001"},
    {"Hevc4kTenBitPq",
     "hdr.mkv",
     {"-f",
      "lavfi",
      "-i",
      "testsrc2=size=3840x2160:rate=30",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=440:sample_rate=48000",
      "-t",
      "2",
      "-c:v",
      "libx265",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p10le",
      "-color_primaries",
      "bt2020",
      "-color_trc",
      "smpte2084",
      "-colorspace",
      "bt2020nc",
      "-x265-params",
      "log-level=none",
      "-c:a",
      "aac"},
     // Outside MP4 the streams are not judged: the sound is encoded again too.
     nullptr,
     false,
     false,
     true,
     "Main",
     480,
     272,
     "30/1"},
};

// A turn tag takes a second ffmpeg pass that copies the streams and only adds metadata, so the
// encoded clip is kept under a "stored" name of its own. If the first pass yields nothing, the
// empty name is handed on and the test stops there.
std::string MakeSource(const ReencodeCase& row) {
  if (row.rotate == nullptr) return ClipMaker::Make(std::string("reencode-") + row.file, row.make);
  const std::string stored = ClipMaker::Make(std::string("reencode-stored-") + row.file, row.make);
  if (stored.empty()) return stored;
  return ClipMaker::Make(std::string("reencode-") + row.file,
                         {"-i", stored, "-c", "copy", "-metadata:s:v", std::string("rotate=") + row.rotate});
}

// Every comparison with NAN is false, so a field the probe did not report fails its check. Read as
// 0, a missing level would pass the limit of 30.
double Number(const std::string& text) { return text.empty() ? NAN : std::strtod(text.c_str(), nullptr); }

// Turns the fraction over: "30000/1001" gives 1001 / 30000, about 0.0334 seconds, and "25/1" gives
// 0.04.
double FrameSeconds(const std::string& rate) {
  const size_t slash = rate.find('/');
  return Number(rate.substr(slash + 1)) / Number(rate.substr(0, slash));
}

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// rfind with position 0 tries a match at the start of the line only, so the text further along
// does not count.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

class ReencodeTest : public testing::TestWithParam<ReencodeCase> {};

TEST_P(ReencodeTest, TheOutputPlaysInStepAndCopiesWhatPlayed) {
  SKIP_WITHOUT_FFMPEG();
  const ReencodeCase& row = GetParam();
  const std::string source = MakeSource(row);
  ASSERT_FALSE(source.empty());
  TempFolder folder("reencode");
  const std::string target = folder / "out.mp4";

  const ProcessResult run = RunAtomfix({"-source", source, "-target", target, "-reencode", "-brief"});
  const std::vector<std::string> lines = SplitLines(run.out);
  // Stops here on failure, since all the checks below need a finished output.
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_TRUE(HasLine(lines, "Flush result is 0")) << run.out;
  // Asked for only when at least one stream was encoded again; the PlaysAlready row, with both
  // streams copied, skips it.
  if (!row.videoCopied || !row.soundCopied) {
    EXPECT_TRUE(HasLine(lines, kPlaysLine)) << run.out;
  }
  EXPECT_TRUE(row.videoCopied ? HasLine(lines, "Video stream: copied")
                              : HasLineStarting(lines, "Video stream: re-encoded from "))
      << run.out;
  // Three outcomes are told apart: copied, re-encoded, or no sound in the source at all.
  EXPECT_TRUE(row.soundCopied ? HasLine(lines, "Sound stream: copied")
                              : HasLineStarting(lines, row.hasSound ? "Sound stream: re-encoded from "
                                                                    : "Sound stream: none in the source"))
      << run.out;
  // Redirected output has the report only.
  EXPECT_FALSE(HasLineStarting(lines, "Re-encoding:")) << run.out;
  // Nothing is left beside the target.
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});

  // What the handheld plays.
  EXPECT_EQ(StreamField(target, "v:0", "codec_name"), "h264");
  EXPECT_EQ(StreamField(target, "v:0", "profile"), row.profile);
  // ffprobe gives an H.264 level as ten times its number, so 30 means level 3.0.
  EXPECT_LE(Number(StreamField(target, "v:0", "level")), 30);
  EXPECT_EQ(StreamField(target, "v:0", "width"), std::to_string(row.width));
  EXPECT_EQ(StreamField(target, "v:0", "height"), std::to_string(row.height));
  EXPECT_EQ(StreamField(target, "v:0", "r_frame_rate"), row.rate);
  // Not conditional on hasSound: the silent clip's output must carry an AAC track as well.
  EXPECT_EQ(StreamField(target, "a:0", "codec_name"), "aac");
  EXPECT_EQ(StreamField(target, "a:0", "profile"), "LC");
  EXPECT_LE(Number(StreamField(target, "a:0", "channels")), 2);
  // Copied sound keeps its own rate and channel count, and the phone clip's generated tone is
  // mono, so the exact values hold for encoded sound only.
  if (!row.soundCopied) {
    EXPECT_EQ(StreamField(target, "a:0", "sample_rate"), "48000");
    EXPECT_EQ(StreamField(target, "a:0", "channels"), "2");
  }
  // In step, and as long as the source, within a frame.
  const double frame = FrameSeconds(row.rate);
  const double videoStart = Number(StreamField(target, "v:0", "start_time"));
  const double soundStart = Number(StreamField(target, "a:0", "start_time"));
  // One frame of the output's rate is the tolerance, about 33 ms at 30/1.
  EXPECT_LE(std::fabs(videoStart - soundStart), frame);
  const double videoLength = Number(StreamField(target, "v:0", "duration"));
  const double soundLength = Number(StreamField(target, "a:0", "duration"));
  // The length need not be exactly 2: at 30000/1001, 60 frames last 2.002 seconds, which is well
  // within one frame.
  EXPECT_LE(std::fabs(videoLength - kSeconds), frame) << videoLength;
  EXPECT_LE(std::fabs(soundLength - kSeconds), frame) << soundLength;
  // A stream that plays goes in as it was.
  if (row.videoCopied) {
    // A new encode with the same profile, size and rate would pass everything above; only the
    // packet hashes show that the stream was really copied.
    EXPECT_EQ(PacketHashes(target, "v:0"), PacketHashes(source, "v:0"));
  }
  if (row.soundCopied) {
    EXPECT_EQ(PacketHashes(target, "a:0"), PacketHashes(source, "a:0"));
  }
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ReencodeTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A camera's 720p MPEG-2 video with MPEG audio in MPEG-TS, long enough for
// an encode that takes a while.
std::string CameraClip(const std::string& name, const std::string& seconds) {
  // Neither codec is one the output may hold, so both streams have to be encoded again and the run
  // cannot finish quickly by copying.
  return ClipMaker::Make(
      name, {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000", "-t", seconds, "-c:v", "mpeg2video", "-c:a", "mp2"});
}

// A run that cannot finish, whether the source is refused or the run is
// ended half-way, leaves the old target and nothing beside it.
TEST(ReencodeFailureTest, ARunThatDoesNotFinishLeavesTheOldTarget) {
  SKIP_WITHOUT_FFMPEG();
  // A minute of 720p video, so that the encode is still going when it is stopped after 2 seconds.
  const std::string longSource = CameraClip("reencode-long.ts", "60");
  ASSERT_FALSE(longSource.empty());
  TempFolder folder("reencode-failure");
  const std::string target = folder / "out.mp4";
  const std::string oldContent = "the old target";

  folder.WriteFile("out.mp4", oldContent);
  // timeout sends SIGTERM after 2 seconds and then exits with 124. If the run ends sooner, its own
  // exit status is passed on instead, so 124 proves that the encode really was cut short.
  const ProcessResult ended = testsupport::RunProcess(
      "timeout",
      {"-s", "TERM", "2", testsupport::AtomfixPath(), "-source", longSource, "-target", target, "-reencode"});
  EXPECT_EQ(ended.exitStatus, 124) << "the encode finished before the signal: " << ended.out;
  EXPECT_EQ(ReadWholeFile(target), oldContent);
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.mp4"});

  // The content is a playlist that points to another file, under an .mp4 name. It has to be
  // refused as not being media, instead of being followed to private.ts.
  const std::string notMedia = folder.WriteFile("notes.mp4", "#EXTM3U\n#EXTINF:2,\nprivate.ts\n");
  const ProcessResult refused = RunAtomfix({"-source", notMedia, "-target", target, "-reencode"});
  EXPECT_NE(refused.exitStatus, 0);
  EXPECT_TRUE(HasLineStarting(SplitLines(refused.out), "Re-encoding failed: the source is not media"))
      << refused.out;
  EXPECT_EQ(ReadWholeFile(target), oldContent);
  // notes.mp4 is this run's source and lies in the same folder, so two entries are right here.
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"notes.mp4", "out.mp4"}));
}

// Started by hand, the run shows how far it is and how long it has left.
TEST(ReencodeProgressTest, AVisibleConsoleGetsTheProgressLine) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = CameraClip("reencode-progress.ts", "6");
  ASSERT_FALSE(source.empty());
  TempFolder folder("reencode-progress");
  // The run gets a terminal because the progress line is left out of redirected output, as
  // ReencodeTest checks.
  const testsupport::TerminalResult run = testsupport::RunInTerminal(
      testsupport::AtomfixPath(), {"-source", source, "-target", folder / "out.mp4", "-reencode", "-brief"},
      "Press any key to exit", "x", 120000);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("Re-encoding: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" left"), std::string::npos) << run.out;
}

TEST(ReencodeOptionTest, AFirmwareVersionMustBeWrittenAsXYZ) {
  TempFolder folder("reencode-firmware");
  const std::string source = folder.WriteFile("any.mkv", "not read");
  // Each value breaks the form in its own way: one decimal, no dot, a trailing letter, letters for
  // digits, and nothing at all.
  for (const char* version : {"3.3", "330", "3.30a", "x.yz", ""}) {
    SCOPED_TRACE(version);
    const ProcessResult run =
        RunAtomfix({"-source", source, "-target", folder / "out.mp4", "-reencode", "-firmware", version});
    EXPECT_NE(run.exitStatus, 0);
    // The whole output must be this one line. The source is not media either, so any complaint
    // about it would show that the options were not refused first.
    EXPECT_EQ(SplitLines(run.out), std::vector<std::string>{"Invalid arguments"}) << run.out;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.mp4"));
  }
}

}  // namespace
