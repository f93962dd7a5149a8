// A rewrite without options keeps what the source is: its picture's size
// and shape, its frame times, its sound's rate and channels, each checked
// against what ffprobe reads from the source; the profile atom names the
// real stream and its measured bit rates. And the playback report says what
// a PSP makes of the streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "tests/support/AtomLayout.h"
#include "tests/support/AtomfixRun.h"
#include "tests/support/ClipMaker.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/StreamProbe.h"

namespace {

using testsupport::Bytes;
using testsupport::ClipMaker;
using testsupport::ProcessResult;
using testsupport::ReadBigEndian32;
using Lines = std::vector<std::string>;

std::vector<std::string> ClipArguments(const std::string& video, const std::string& sound, double seconds,
                                       std::vector<std::string> extra) {
  // Placed in front of the case's own options, so a preset among those would come later and win.
  extra.insert(extra.begin(), {"-preset", "veryfast"});
  return testsupport::TestPatternClipArguments(video, sound, seconds, extra);
}

std::string Rewrite(const std::string& source, const std::string& name,
                    std::vector<std::string> options = {}) {
  const std::string target = ClipMaker::PathFor(name + "-psp.mp4");
  std::vector<std::string> arguments = {"-source", source, "-target", target};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const ProcessResult result = testsupport::RunAtomfix(arguments);
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void. After a
  // failed run the path is still returned, and the callers' checks on the target fail as well.
  EXPECT_EQ(result.exitStatus, 0) << result.out;
  return target;
}

// The fields of the profile atom (the top-level PROF 'uuid').
struct Profile {
  // ReadProfile fills this struct by position, so the order of the members must match its list of
  // offsets. Note that the vertical part of the aspect ratio comes before the horizontal one.
  uint32_t akbit, amaxkbit, sampling, channels;
  uint32_t videoCodec, codecWord, vkbit, vmaxkbit, frameRate;
  uint32_t width, height, aspvert, asphori;
};

Profile ReadProfile(const std::string& file) {
  for (const auto& atom : testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(file), "uuid")) {
    const Bytes p = testsupport::ReadFileRange(file, atom.offset, atom.size);
    // A 'uuid' atom has its 16-byte user type at 8, and the first four bytes of it tell this atom
    // from other 'uuid' atoms. The size is tested first, which keeps all the reads below within
    // the 148 bytes: the last one takes bytes 146 and 147.
    if (p.size() != 148 || ReadBigEndian32(p, 8) != ReadBigEndian32(Bytes{'P', 'R', 'O', 'F'}, 0)) continue;
    // Picture size and aspect ratio are 16-bit fields, two to a word, unlike the 32-bit fields
    // before them.
    const auto u16 = [&](size_t at) { return uint32_t{p[at]} << 8 | p[at + 1]; };
    return {ReadBigEndian32(p, 80),
            ReadBigEndian32(p, 84),
            ReadBigEndian32(p, 88),
            ReadBigEndian32(p, 92),
            ReadBigEndian32(p, 112),
            ReadBigEndian32(p, 116),
            ReadBigEndian32(p, 124),
            ReadBigEndian32(p, 128),
            ReadBigEndian32(p, 132),
            u16(140),
            u16(142),
            u16(144),
            u16(146)};
  }
  // Marks the test as failed but lets it go on. The zeros returned then fail the comparisons with
  // the source too.
  ADD_FAILURE() << "no profile atom in " << file;
  return {};
}

// The video 'tkhd''s width and height, 16.16.
std::pair<uint32_t, uint32_t> VideoTrackSize(const std::string& file) {
  for (const auto& atom : testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(file), "moov/trak/tkhd")) {
    const Bytes tkhd = testsupport::ReadFileRange(file, atom.offset, atom.size);
    // In a version-0 'tkhd' the size follows the 36-byte matrix, at 84 and 88. Sound tracks have a
    // width of 0, so the first track with a width is the video; {0, 0} means that none was found.
    if (ReadBigEndian32(tkhd, 84) != 0) return {ReadBigEndian32(tkhd, 84), ReadBigEndian32(tkhd, 88)};
  }
  return {0, 0};
}

std::string Field(const std::string& file, const std::string& stream, const std::string& field) {
  return testsupport::StreamField(file, stream, field);
}
// Text that is no number, such as "N/A" or an empty field, gives 0 instead of an exception.
double Number(const std::string& text) { return std::atof(text.c_str()); }
// "30000/1001" or "4:3" as a pair of numbers.
std::pair<uint64_t, uint64_t> Ratio(const std::string& text) {
  const size_t split = text.find_first_of("/:");
  // Text without a separator gives {0, 0}. "N/A" ends up the same way: it is split at its slash
  // and neither half is a number. Callers must look for a zero before they divide.
  if (split == std::string::npos) return {0, 0};
  return {std::strtoull(text.c_str(), nullptr, 10), std::strtoull(text.c_str() + split + 1, nullptr, 10)};
}

std::vector<double> Times(const std::string& file, const std::string& stream) {
  std::vector<double> times;
  for (const std::string& t : testsupport::PacketFields(file, stream, "pts_time")) times.push_back(Number(t));
  // Packets come in decoding order, which differs from display order when there are B-frames:
  // times such as 0, 0.16, 0.08 become 0, 0.08, 0.16. Sorted, the i-th entry is the i-th one shown
  // in either file.
  std::sort(times.begin(), times.end());
  return times;
}

// kbit/s of a stream as ffprobe counts its packets: bytes x 8 over its duration.
double MeasuredKbit(const std::string& file, const std::string& stream) {
  double bytes = 0;
  for (const std::string& size : testsupport::PacketFields(file, stream, "size")) bytes += Number(size);
  // 75000 bytes over 3 s give 600000 bits / 3 / 1000 = 200 kbit/s. Only packet payloads count, not
  // the container around them.
  return bytes * 8 / Number(Field(file, stream, "duration")) / 1000;
}

struct SourceCase {
  const char* name;
  std::string video;  // testsrc2's size and rate
  std::string sound;  // sine's rate
  std::vector<std::string> extra;
  // When false, the profile's rate is compared with the mean rate and only roughly.
  bool constantRate = true;
};
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class SourceSettingsTest : public testing::TestWithParam<SourceCase> {};

// Field by field against what ffprobe reads from the source.
TEST_P(SourceSettingsTest, TheRewriteKeepsWhatTheSourceIs) {
  SKIP_WITHOUT_FFMPEG();
  const SourceCase& c = GetParam();
  const std::string source = ClipMaker::Make(std::string("settings-") + c.name + ".mp4",
                                             ClipArguments(c.video, c.sound, 3, c.extra));
  ASSERT_FALSE(source.empty());
  // No options are passed, so whatever the target holds was taken from the source or from a
  // default; a default that differs from the source shows up below.
  const std::string target = Rewrite(source, std::string("settings-") + c.name);
  const Profile profile = ReadProfile(target);

  const uint32_t width = static_cast<uint32_t>(Number(Field(source, "v:0", "width")));
  const uint32_t height = static_cast<uint32_t>(Number(Field(source, "v:0", "height")));
  auto [sarH, sarV] = Ratio(Field(source, "v:0", "sample_aspect_ratio"));
  // ffprobe may give no ratio, or one with a zero, when the stream does not state any. The pixels
  // are then square, and neither the division below nor the gcd meets a zero.
  if (sarH == 0 || sarV == 0) sarH = sarV = 1;
  // The width as shown, not as coded: 640 pixels at 4:3 become 853.33 and are rounded to 853. The
  // height is never scaled.
  const uint32_t shownWidth = static_cast<uint32_t>(std::lround(static_cast<double>(width) * sarH / sarV));
  EXPECT_EQ(profile.width, shownWidth);
  EXPECT_EQ(profile.height, height);
  // The track header holds 16.16 fixed point, so whole pixels are shifted into the upper half.
  EXPECT_EQ(VideoTrackSize(target), std::make_pair(shownWidth << 16, height << 16));
  // The profile is expected to hold the ratio in lowest terms, whatever form ffprobe prints.
  const uint64_t divisor = std::gcd(sarH, sarV);
  EXPECT_EQ(profile.asphori, sarH / divisor);
  EXPECT_EQ(profile.aspvert, sarV / divisor);
  EXPECT_EQ(Field(target, "v:0", "sample_aspect_ratio"), Field(source, "v:0", "sample_aspect_ratio"));

  EXPECT_EQ(std::to_string(profile.sampling), Field(source, "a:0", "sample_rate"));
  EXPECT_EQ(std::to_string(profile.channels), Field(source, "a:0", "channels"));
  EXPECT_EQ(Field(target, "a:0", "sample_rate"), Field(source, "a:0", "sample_rate"));
  EXPECT_EQ(Field(target, "a:0", "channels"), Field(source, "a:0", "channels"));

  const auto [rateNum, rateDen] =
      Ratio(Field(source, "v:0", c.constantRate ? "r_frame_rate" : "avg_frame_rate"));
  // Guards the divisions below; Ratio returns zeros for text it cannot split.
  ASSERT_NE(rateDen, 0u);
  // The profile keeps the rate as 16.16 fixed point, so 65536 stands for one frame a second.
  const double frameRate = profile.frameRate / 65536.0;
  if (c.constantRate) {
    // Integer division, so the fraction is cut and not rounded: 24000/1001 gives 1572864000 / 1001
    // = 1571292.
    EXPECT_EQ(profile.frameRate, (rateNum << 16) / rateDen);
    EXPECT_EQ(Field(target, "v:0", "r_frame_rate"), Field(source, "v:0", "r_frame_rate"));
  } else {
    // Two percent either way, as a mean depends on how the length of the last frame is counted.
    EXPECT_NEAR(frameRate, double(rateNum) / rateDen, 0.02 * rateNum / rateDen);
  }

  // Every frame and sound packet shown when the source shows it, and both
  // streams as long as they were.
  for (const char* stream : {"v:0", "a:0"}) {
    const std::vector<double> before = Times(source, stream);
    const std::vector<double> after = Times(target, stream);
    // The loop below indexes both lists by the source's length, so a difference has to end the
    // test here.
    ASSERT_EQ(after.size(), before.size()) << stream;
    // Far less than a frame or a sound packet, so even a single sample shown at another time is
    // caught.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 2e-5) << stream << " " << i;
    // The lengths may differ by one frame, 0.04 s at 25 frames a second.
    EXPECT_NEAR(Number(Field(target, stream, "duration")), Number(Field(source, stream, "duration")),
                double(rateDen) / rateNum)
        << stream;
  }
  // The profile stores whole kbit/s while the measured value has a fraction; 1.5 covers the
  // rounding and a small difference in the duration used.
  EXPECT_NEAR(profile.vkbit, MeasuredKbit(source, "v:0"), 1.5);
  EXPECT_NEAR(profile.akbit, MeasuredKbit(source, "a:0"), 1.5);
  // A peak rate belongs at or above the mean. The factor leaves some room for a stream whose rate
  // hardly varies.
  EXPECT_GE(profile.vmaxkbit, profile.vkbit * 0.9);
  EXPECT_GE(profile.amaxkbit, profile.akbit * 0.9);
}

// VariableRate is the one case with constantRate off. Its filter keeps the first 30 frames and
// then every third, about 50 of the 90 frames in 3 s, or 16.7 a second on average, and "-fps_mode
// vfr" keeps ffmpeg from filling the gaps with repeated frames. Anamorphic is the one whose shown
// width differs from its coded width.
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceSettingsTest,
    testing::Values(SourceCase{"Film", "size=320x240:rate=24000/1001", "sample_rate=48000", {}},
                    SourceCase{"Pal", "size=640x360:rate=25", "sample_rate=48000", {}},
                    SourceCase{"Thirty", "size=480x272:rate=30", "sample_rate=44100", {}},
                    SourceCase{"Sixty", "size=320x240:rate=60", "sample_rate=48000", {}},
                    SourceCase{"Mono", "size=320x240:rate=30000/1001", "sample_rate=24000", {"-ac", "1"}},
                    SourceCase{
                        "Anamorphic", "size=640x480:rate=25", "sample_rate=48000", {"-vf", "setsar=4/3"}},
                    SourceCase{"VariableRate",
                               "size=320x240:rate=30",
                               "sample_rate=48000",
                               {"-vf", "select='lt(n\\,30)+not(mod(n\\,3))'", "-fps_mode", "vfr"},
                               false}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

// The case the defaults got wrong: 25 fps, 640x360, 48 kHz. Without options
// picture and sound stay together; with a frame rate given the video is
// retimed to it, as the options say.
TEST(SourceSettingsTest, GivenFrameRateRetimesTheVideo) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source =
      ClipMaker::Make("settings-c25.mp4", ClipArguments("size=640x360:rate=25", "sample_rate=48000", 10, {}));
  ASSERT_FALSE(source.empty());
  // Counted from the source, because the expected length after retiming follows from the number of
  // frames and not from the old duration.
  const double frames = double(Times(source, "v:0").size());

  const std::string kept = Rewrite(source, "settings-c25-kept");
  // Both streams must end within one frame of each other, 1/25 s.
  EXPECT_NEAR(Number(Field(kept, "v:0", "duration")), Number(Field(kept, "a:0", "duration")), 0.04);
  const Profile profile = ReadProfile(kept);
  EXPECT_EQ(profile.frameRate, 25u << 16);
  EXPECT_EQ(profile.sampling, 48000u);
  EXPECT_EQ(profile.width, 640u);
  EXPECT_EQ(profile.height, 360u);
  // The codec is stored as its four characters, so the expected value is read from the same bytes
  // in the same order.
  EXPECT_EQ(profile.videoCodec, ReadBigEndian32(Bytes{'a', 'v', 'c', '1'}, 0));

  const std::string retimed =
      Rewrite(source, "settings-c25-retimed", {"-frmrate", "30000", "-frmscale", "1001"});
  EXPECT_EQ(Field(retimed, "v:0", "r_frame_rate"), "30000/1001");
  // The frames stay and only their spacing changes: 250 frames at 30000/1001 last about 8.34 s,
  // where they took 10 s before. The sound must keep its length, which the next check covers.
  EXPECT_NEAR(Number(Field(retimed, "v:0", "duration")), frames * 1001 / 30000, 1e-3);
  EXPECT_NEAR(Number(Field(retimed, "a:0", "duration")), Number(Field(source, "a:0", "duration")), 1e-3);
  // 30000 x 65536 / 1001 = 1964115.88, with the fraction cut.
  EXPECT_EQ(ReadProfile(retimed).frameRate, 1964115u);
  // A setting given wins over the source's.
  const std::string sized = Rewrite(source, "settings-c25-sized", {"-width", "320", "-height", "240"});
  // The given size replaces the one derived from the source in both places that state it, the
  // track header and the profile.
  EXPECT_EQ(VideoTrackSize(sized), std::make_pair(320u << 16, 240u << 16));
  EXPECT_EQ(ReadProfile(sized).width, 320u);
}

// ------------------------------------------------------------ playback report

struct ReportCase {
  const char* name;
  std::vector<std::string> arguments;  // ffmpeg's
  Lines expected;                      // each a part of one report line, in order; the last is the summary
};
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class PlaybackReportTest : public testing::TestWithParam<ReportCase> {};

Lines ReportLines(const std::string& out) {
  Lines report;
  for (const std::string& line : testsupport::SplitLines(out)) {
    // rfind with position 0 can only match at the start of the line, so this is a test for the
    // prefix. The order of the lines is kept, which the tests rely on.
    if (line.rfind("PSP playback: ", 0) == 0) report.push_back(line);
  }
  return report;
}

TEST_P(PlaybackReportTest, SaysWhatAPspCannotPlay) {
  SKIP_WITHOUT_FFMPEG();
  const ReportCase& c = GetParam();
  const std::string source = ClipMaker::Make(std::string("report-") + c.name + ".mp4", c.arguments);
  ASSERT_FALSE(source.empty());
  const ProcessResult verdict = testsupport::RunAtomfix({"-source", source});
  EXPECT_EQ(verdict.exitStatus, 1);  // the layout, which the report does not change
  const Lines report = ReportLines(verdict.out);
  // The exact number matters: a finding too many fails just as a missing one does. The output is
  // printed in full to show which it was.
  ASSERT_EQ(report.size(), c.expected.size()) << verdict.out;
  for (size_t i = 0; i < report.size(); ++i)
    EXPECT_NE(report[i].find(c.expected[i]), std::string::npos) << report[i];
  // After the rules' lines, right before the verdict line.
  const Lines lines = testsupport::SplitLines(verdict.out);
  // Makes sure that the range taken below starts inside the list.
  ASSERT_GE(lines.size(), report.size() + 1);
  EXPECT_EQ(lines.back(), "This file is incompatible with PSP.");
  // The report must form one block that ends just before the last line. With 10 lines and a report
  // of 2, entries 7 and 8 are the report, 9 is the verdict and 6 the last line of the rules.
  EXPECT_EQ(Lines(lines.end() - 1 - static_cast<std::ptrdiff_t>(report.size()), lines.end() - 1), report);
  EXPECT_EQ(lines[lines.size() - 2 - report.size()], "'uuid:USMT' not found on 'trak's");

  // The rewrite run reports the same of its source.
  const ProcessResult rewrite = testsupport::RunAtomfix(
      {"-source", source, "-target", ClipMaker::PathFor(std::string("report-") + c.name + "-psp.mp4")});
  // Only the report is compared here, not the exit status or the target.
  EXPECT_EQ(ReportLines(rewrite.out), report);
}

std::vector<std::string> Encoded(const std::string& video, const std::string& sound,
                                 std::vector<std::string> codecs) {
  // yuv420p is set for every case because the Baseline and Main profiles of H.264 allow no 4:4:4
  // picture. The codec options are added at the end, behind both inputs, so ffmpeg applies them to
  // the output.
  std::vector<std::string> arguments = {"-f", "lavfi", "-i",       "testsrc2=" + video,
                                        "-f", "lavfi", "-i",       "sine=frequency=440:" + sound,
                                        "-t", "1",     "-pix_fmt", "yuv420p"};
  arguments.insert(arguments.end(), codecs.begin(), codecs.end());
  return arguments;
}

// The first two cases sit on either side of a limit: 320x240 is exactly 76800 pixels and passes,
// while 480x272 has 130560 and needs 3.30. Both set level 3.0, the highest that draws no line of
// its own, and 30000/1001 stays just under the 30 fps limit. High1080p60 breaks several rules at
// once, to check that each gets its own line and in which order; the last three cases each break a
// single rule.
INSTANTIATE_TEST_SUITE_P(
    Streams, PlaybackReportTest,
    testing::Values(
        ReportCase{"Baseline320x240",
                   Encoded("size=320x240:rate=30000/1001", "sample_rate=48000",
                           {"-c:v", "libx264", "-profile:v", "baseline", "-level", "3.0", "-c:a", "aac"}),
                   {"PSP playback: the streams play on every system software"}},
        ReportCase{"Main480x272",
                   Encoded("size=480x272:rate=30000/1001", "sample_rate=24000",
                           {"-c:v", "libx264", "-profile:v", "main", "-level", "3.0", "-c:a", "aac"}),
                   {"picture 480x272 is larger than 76800 pixels (320x240): 3.30 or later",
                    "PSP playback: the streams play on system software 3.30 and later"}},
        ReportCase{"High1080p60",
                   Encoded("size=1920x1080:rate=60", "sample_rate=48000",
                           {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-level", "4.2",
                            "-c:a", "aac"}),
                   {"H.264 High profile (100) is not played", "H.264 level 4.2 is above 3.0",
                    "picture 1920x1080 is larger than 720x480: re-encode",
                    "60 fps is above 30 fps: re-encode", "above the 768 kbit/s the maker gives (a warning)",
                    "PSP playback: the streams must be re-encoded to play"}},
        ReportCase{"Hevc",
                   Encoded("size=320x240:rate=30000/1001", "sample_rate=48000",
                           {"-c:v", "libx265", "-x265-params", "log-level=none", "-c:a", "aac"}),
                   {"video codec 'hev1' is not H.264 ('avc1') or MPEG-4 Part 2 ('mp4v'): re-encode",
                    "PSP playback: the streams must be re-encoded to play"}},
        ReportCase{"Mp3Sound",
                   Encoded("size=320x240:rate=30000/1001", "sample_rate=48000",
                           {"-c:v", "libx264", "-profile:v", "baseline", "-c:a", "libmp3lame"}),
                   {"sound codec 'mp4a' (object type 0x6B, audio object type 0) is not AAC-LC: re-encode",
                    "PSP playback: the streams must be re-encoded to play"}},
        ReportCase{"SurroundAac",
                   Encoded("size=320x240:rate=30000/1001", "sample_rate=48000",
                           {"-c:v", "libx264", "-profile:v", "baseline", "-c:a", "aac", "-ac", "6"}),
                   {"6 sound channels, at most 2 play: re-encode",
                    "PSP playback: the streams must be re-encoded to play"}}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

}  // namespace
