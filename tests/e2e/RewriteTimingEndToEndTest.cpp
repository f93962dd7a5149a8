// The rewrite's timing on real layouts, made with ffmpeg at test time and
// patched where ffmpeg does not write them: 64-bit chunk offsets, negative
// composition offsets, a stream that starts late, a 1-tick sound sample,
// long 44.1 kHz sound, 60 and 15 frames a second, a chapter track, an empty
// second video track. Each output keeps every sample, plays as the source
// did, and its headers say what its tables hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/AtomBuilder.h"
#include "tests/support/AtomLayout.h"
#include "tests/support/AtomPatch.h"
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

uint64_t U64At(const Bytes& bytes, size_t offset) {
  // The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  return uint64_t{ReadBigEndian32(bytes, offset)} << 32 | ReadBigEndian32(bytes, offset + 4);
}

Bytes ReadWhole(const std::string& file) {
  return testsupport::ReadFileRange(file, 0, std::filesystem::file_size(file));
}

std::string WritePatched(const std::string& clip, const std::string& name,
                         const testsupport::AtomEdit& edit) {
  // An empty path means no clip was made. It is passed on so that the test's own check on the
  // source stops it, before file_size is asked about a file that is not there.
  if (clip.empty()) return clip;
  const std::string path = ClipMaker::PathFor(name);
  EXPECT_TRUE(testsupport::WriteFileBytes(path, testsupport::PatchAtoms(ReadWhole(clip), edit)));
  return path;
}

std::vector<std::string> Clip(const std::string& size, const std::string& rate, const std::string& sampling,
                              double seconds, std::vector<std::string> extra = {}) {
  return testsupport::TestPatternClipArguments("size=" + size + ":rate=" + rate, "sample_rate=" + sampling,
                                               seconds, extra);
}

std::string SmallClip(const std::string& name, const std::string& rate, std::vector<std::string> extra = {}) {
  return ClipMaker::Make(name, Clip("160x120", rate, "48000", 2, extra));
}

// ------------------------------------------------------------ the patches

using testsupport::InTracks;

// Every 'stco' as a 'co64' of the same offsets, as Android's muxer writes.
Bytes ToCo64(const std::string& path, const Bytes& atom) {
  // The length check comes first because size() - 4 would wrap on a shorter path and substr would
  // throw. Only the ending is compared, so the edit works whatever the path starts with.
  if (path.size() < 4 || path.substr(path.size() - 4) != "stco") return atom;
  // Behind the 8 header bytes stand version and flags at 8, the entry count at 12 and the 4-byte
  // offsets from 16 on.
  const uint32_t count = ReadBigEndian32(atom, 12);
  testsupport::AtomBuilder co64("co64");
  co64.U32(ReadBigEndian32(atom, 8)).U32(count);
  for (uint32_t i = 0; i < count; ++i) co64.U64(ReadBigEndian32(atom, 16 + 4 * i));
  return co64.Build();
}

// QuickTime's layout of B-frames: the composition offsets of version 0
// start negative instead of an edit skipping the decoder's delay.
Bytes NegativeOffsets(const std::string& path, const Bytes& atom) {
  // Carries the delay from the call for the edit list to the later call for the composition
  // offsets of the same track. It therefore needs 'edts' to be visited before 'mdia'; otherwise
  // the offsets would be lowered by a stale value or by 0.
  static uint32_t delay = 0;
  Bytes out = atom;
  if (path == "trak/edts") {
    // The 8 skips the header of 'edts'. Inside the 'elst' the media time of a version-0 entry is
    // at 20, behind header (8), version and flags (4), count (4) and duration (4).
    delay = ReadBigEndian32(out, 8 + 20);  // the one entry's media time
    testsupport::PutU32(out, 8 + 20, 0);
  } else if (path == "trak/mdia/minf/stbl/ctts") {
    for (uint32_t i = 0; i < ReadBigEndian32(out, 12); ++i) {
      // Unsigned subtraction wraps to the two's complement of the negative offset: with a delay of
      // 1024, an offset of 512 becomes 0xFFFFFE00, which reads as -512 when taken as signed. The
      // version field is left alone.
      testsupport::PutU32(out, 20 + 8 * i, ReadBigEndian32(out, 20 + 8 * i) - delay);
    }
  }
  return out;
}

// One sound sample of 1 tick in the middle, as an FFmpeg concat join
// leaves, and the next one longer by what it lost: the length stays.
Bytes OneTickSample(const std::string& path, const Bytes& atom) {
  if (path != "trak/mdia/minf/stbl/stts") return atom;
  uint32_t samples = 0;
  // Entries are pairs of sample count and duration, so the counts alone add up to the number of
  // samples.
  for (uint32_t i = 0; i < ReadBigEndian32(atom, 12); ++i) samples += ReadBigEndian32(atom, 16 + 8 * i);
  // The duration of the last entry, kept because the final sample of a sound track may be shorter
  // than the 1024 ticks of the others.
  const uint32_t last = ReadBigEndian32(atom, 16 + 8 * (ReadBigEndian32(atom, 12) - 1) + 4);
  testsupport::AtomBuilder stts("stts");
  stts.U32(0).U32(5);
  // 1 + 2047 equals the 2 x 1024 ticks that the two samples had before, so all later samples keep
  // their times. The patch assumes that every sample but the last lasts 1024 ticks.
  stts.U32(samples / 2).U32(1024).U32(1).U32(1).U32(1).U32(2047);
  // The counts still add up to the old number: 95 samples become 47 + 1 + 1 + 45 + 1. This needs
  // at least 5 samples, since with fewer the unsigned subtraction would wrap.
  stts.U32(samples - samples / 2 - 3).U32(1024).U32(1).U32(last);
  return stts.Build();
}

// A second video track after the first, with track ID 3 and no samples.
Bytes EmptyVideoTrack(const std::string& path, const Bytes& atom) {
  if (path == "trak/tkhd") {
    Bytes out = atom;
    // The track ID of a version-0 'tkhd' follows the header, version and flags and two 4-byte
    // times. The copy needs an ID of its own, as IDs must be unique within a movie.
    testsupport::PutU32(out, 20, 3);
    return out;
  }
  // With no samples left there is no media that an edit could show.
  if (path == "trak/edts") return {};
  const std::string table = path.size() > 4 ? path.substr(path.size() - 4) : "";
  if (table == "stts" || table == "ctts" || table == "stsc" || table == "stco" || table == "stss") {
    return testsupport::MakeAtom(table, Bytes(8, 0));  // version, flags, no entries
  }
  // 'stsz' has a common sample size between the flags and the count, so its empty form is 4 bytes
  // longer than that of the other tables.
  if (table == "stsz") return testsupport::MakeAtom(table, Bytes(12, 0));
  return atom;
}

Bytes AddEmptyVideoTrack(const std::string& path, const Bytes& atom) {
  // Works on the whole 'trak', because a sibling can only be added where the parent's children are
  // put together. The copy is patched as a tree of its own, which is why EmptyVideoTrack sees
  // paths that start at "trak". The real track stays in front, so it remains ffprobe's v:0 in the
  // source.
  if (path != "moov/trak" || !testsupport::TrackHasHandler(atom, "vide")) return atom;
  return testsupport::Concat({atom, testsupport::PatchAtoms(atom, EmptyVideoTrack)});
}

std::string ChapterClip() {
  const std::string chapters = ClipMaker::PathFor("chapters.txt");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // ffmpeg opens it.
  std::ofstream(chapters) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n";
  std::vector<std::string> arguments =
      Clip("160x120", "25", "48000", 2, {"-map", "0:v", "-map", "1:a", "-map_chapters", "2"});
  // Goes behind the two generated inputs, four arguments each ("-f lavfi -i" and the source), so
  // the chapter file becomes input 2, the one that "-map_chapters 2" names. The position depends
  // on the argument order of TestPatternClipArguments.
  arguments.insert(arguments.begin() + 8, {"-i", chapters});
  return ClipMaker::Make("chapters.mov", arguments);
}

// ------------------------------------------------------------ checks

struct TrackDurations {
  std::string handler;
  // tkhd and elst count in ticks of the movie timescale, mdhd and stts in ticks of the track's
  // media timescale. Only values of the same unit can be compared directly.
  uint64_t tkhd = 0;
  uint64_t mdhd = 0;
  uint64_t stts = 0;  // the samples' durations together
  uint64_t elst = 0;  // the edits' durations together
  // One duration per 'stts' entry, not per sample; enough to find a zero.
  std::vector<uint32_t> deltas;
};

uint64_t HeaderDuration(const Bytes& atom, size_t v0Offset) {
  // Version 1 widens the creation and modification times in front from 4 to 8 bytes each, which
  // moves the duration 8 bytes back and makes it 64 bits wide. In 'mvhd' it stands at 24 in
  // version 0 and at 32 in version 1.
  return atom[8] == 1 ? U64At(atom, v0Offset + 8) : ReadBigEndian32(atom, v0Offset);
}

// The movie header's duration and each track's, as the file says them.
uint64_t ReadDurations(const std::string& file, std::vector<TrackDurations>* tracks) {
  uint64_t movie = 0;
  for (const testsupport::AtomRecord& record : testsupport::ReadAtomLayout(file)) {
    const Bytes atom = testsupport::ReadFileRange(file, record.offset, record.size);
    if (record.path == "moov/mvhd") movie = HeaderDuration(atom, 24);
    // Each 'trak' opens a new entry and the atoms after it fill the last one, so the layout has to
    // list a track before its children.
    if (record.path == "moov/trak") tracks->emplace_back();
    if (tracks->empty()) continue;
    TrackDurations& track = tracks->back();
    if (record.path == "moov/trak/tkhd") track.tkhd = HeaderDuration(atom, 28);
    if (record.path == "moov/trak/mdia/mdhd") track.mdhd = HeaderDuration(atom, 24);
    if (record.path == "moov/trak/mdia/hdlr")
      track.handler = std::string(atom.begin() + 16, atom.begin() + 20);
    if (record.path == "moov/trak/mdia/minf/stbl/stts") {
      for (uint32_t i = 0; i < ReadBigEndian32(atom, 12); ++i) {
        const uint32_t count = ReadBigEndian32(atom, 16 + 8 * i);
        const uint32_t delta = ReadBigEndian32(atom, 20 + 8 * i);
        // Widened before the multiplication, so that a long track cannot overflow 32 bits.
        track.stts += uint64_t{count} * delta;
        track.deltas.push_back(delta);
      }
    }
    if (record.path == "moov/trak/edts/elst") {
      const bool wide = atom[8] == 1;
      for (uint32_t i = 0; i < ReadBigEndian32(atom, 12); ++i) {
        // The duration leads the entry in both versions. Version 1 entries take 20 bytes (8 + 8 +
        // 4), version 0 entries 12 (4 + 4 + 4). Empty edits are added too, as they are part of the
        // track's length.
        track.elst += wide ? U64At(atom, 16 + 20 * i) : ReadBigEndian32(atom, 16 + 12 * i);
      }
    }
  }
  return movie;
}

// NAN fails every EXPECT_NEAR, even against another NAN, so a field that ffprobe cannot tell never
// passes as 0.
double Seconds(const std::string& text) { return text.empty() || text == "N/A" ? NAN : std::stod(text); }

struct TimingCase {
  const char* name;
  // A function and not a path, because the table is built when the tests are registered, before
  // SKIP_WITHOUT_FFMPEG can stop a run that has no ffmpeg.
  std::function<std::string()> make;
  std::vector<std::string> options;  // of the rewrite
  double frameSeconds;               // of the source's video
  bool keepsRate;                    // the options keep the video's rate
  // A negative value leaves the start unchecked here.
  double videoStart;                 // where the video starts in the output
  double soundLengthTolerance;       // 0: not checked beyond keepsRate
};
void PrintTo(const TimingCase& row, std::ostream* out) { *out << row.name; }

class RewriteTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(RewriteTimingTest, KeepsEverySampleAndTheTiming) {
  SKIP_WITHOUT_FFMPEG();
  const TimingCase& row = GetParam();
  const std::string source = row.make();
  ASSERT_FALSE(source.empty());
  const std::string target = ClipMaker::PathFor(std::string(row.name) + "-psp.mp4");

  const ProcessResult verdict = testsupport::RunAtomfix({"-source", source});
  // Without a target the tool only judges the file. Either verdict is fine for these layouts; any
  // other status means that it could not read them.
  EXPECT_TRUE(verdict.exitStatus == 0 || verdict.exitStatus == 1) << verdict.out;
  std::vector<std::string> arguments = {"-source", source, "-target", target};
  arguments.insert(arguments.end(), row.options.begin(), row.options.end());
  const ProcessResult rewrite = testsupport::RunAtomfix(arguments);
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;

  for (const char* stream : {"v:0", "a:0"}) {
    const Lines expected = testsupport::PacketHashes(source, stream);
    // Two empty lists would compare equal, so the source must have packets before the comparison
    // counts for anything.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(testsupport::PacketHashes(target, stream), expected) << stream;
  }
  // Equal packets do not prove a playable file: the decoder also needs the setup data in the
  // sample description.
  EXPECT_EQ(testsupport::DecodeErrors(target), "");
  const ProcessResult probe = testsupport::RunProcess("ffprobe", {"-v", "warning", target});
  EXPECT_EQ(probe.err, "");

  // One frame of the source, plus a little for the decimals that ffprobe prints: 0.040001 s at 25
  // frames a second.
  const double tolerance = row.frameSeconds + 1e-6;
  if (row.keepsRate) {
    for (const char* stream : {"v:0", "a:0"}) {
      for (const char* field : {"start_time", "duration"}) {
        EXPECT_NEAR(Seconds(testsupport::StreamField(target, stream, field)),
                    Seconds(testsupport::StreamField(source, stream, field)), tolerance)
            << stream << " " << field;
      }
    }
    // Display order and times, packet by packet.
    const Lines shown = testsupport::PacketFields(target, "v:0", "pts_time");
    const Lines expected = testsupport::PacketFields(source, "v:0", "pts_time");
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_NEAR(Seconds(shown[i]), Seconds(expected[i]), tolerance) << i;
  }
  if (row.videoStart >= 0) {
    EXPECT_NEAR(Seconds(testsupport::StreamField(target, "v:0", "start_time")), row.videoStart, tolerance);
  }
  if (row.soundLengthTolerance > 0) {
    // Much tighter than the frame tolerance above, which at 5 frames a second would let the sound
    // drift by 0.2 s.
    EXPECT_NEAR(Seconds(testsupport::StreamField(target, "a:0", "duration")),
                Seconds(testsupport::StreamField(source, "a:0", "duration")), row.soundLengthTolerance);
  }

  // The headers say what the tables hold; no sample lost its duration.
  std::vector<TrackDurations> tracks;
  const uint64_t movie = ReadDurations(target, &tracks);
  // The chapter text track and the empty second video track must not reach the output, so one
  // video and one sound track remain for every case.
  ASSERT_EQ(tracks.size(), 2u);
  uint64_t longest = 0;
  for (const TrackDurations& track : tracks) {
    EXPECT_EQ(track.mdhd, track.stts) << track.handler;
    // A track without an edit list sums to 0 here, so this also demands edits in each track that
    // has a duration.
    EXPECT_EQ(track.tkhd, track.elst) << track.handler;
    longest = std::max(longest, track.tkhd);
    for (uint32_t delta : track.deltas) EXPECT_GT(delta, 0u) << track.handler;
  }
  EXPECT_EQ(movie, longest);
  // No reference to a track that is gone.
  for (const testsupport::AtomRecord& record : testsupport::ReadAtomLayout(target)) {
    EXPECT_NE(record.path, "moov/trak/tref/chap");
  }
}

const std::vector<std::string> k25 = {"-frmrate", "25", "-frmscale", "1", "-sampling", "48000"};

INSTANTIATE_TEST_SUITE_P(
    Layouts, RewriteTimingTest,
    testing::Values(
        TimingCase{"Co64Offsets",
                   [] { return WritePatched(SmallClip("co64-base.mp4", "25"), "co64.mp4", ToCo64); }, k25,
                   0.04, true, -1, 0},
        TimingCase{"NegativeCompositionOffsets",
                   [] {
                     // B-frames are asked for because the patch needs composition offsets and an
                     // edit that skips the delay.
                     return WritePatched(SmallClip("negative-base.mp4", "25", {"-bf", "2", "-g", "12"}),
                                         "negative-ctts.mp4", InTracks("vide", NegativeOffsets));
                   },
                   k25, 0.04, true, -1, 0},
        TimingCase{"VideoStartsOneSecondLate",
                   [] {
                     // 1/TB is the number of ticks in a second, so each frame is shown one second
                     // later while the sound still starts at its old time.
                     return ClipMaker::Make("late-video.mp4",
                                            Clip("160x120", "25", "48000", 3, {"-vf", "setpts=PTS+1/TB"}));
                   },
                   k25, 0.04, true, 1.0, 0},
        TimingCase{"ConcatJoinWithAOneTickSample",
                   [] {
                     return WritePatched(SmallClip("join-base.mp4", "25"), "one-tick.mp4",
                                         InTracks("soun", OneTickSample));
                   },
                   {"-frmrate", "25", "-frmscale", "1"},
                   0.04,
                   true,
                   -1,
                   0.001},
        // 44.1 kHz at the default 24000 keeps its length within a tick.
        TimingCase{"LongSoundAt44100",
                   [] { return ClipMaker::Make("long-44k.mp4", Clip("64x64", "5", "44100", 60)); },
                   {"-frmrate", "5", "-frmscale", "1"},
                   0.2,
                   true,
                   -1,
                   0.001},
        TimingCase{"SixtyFramesASecond",
                   [] { return SmallClip("rate60.mp4", "60"); },
                   {"-frmrate", "60", "-frmscale", "1", "-sampling", "48000"},
                   1.0 / 60,
                   true,
                   -1,
                   0},
        TimingCase{"FifteenFramesASecond",
                   [] { return SmallClip("rate15.mp4", "15"); },
                   {"-frmrate", "15", "-frmscale", "1", "-sampling", "48000"},
                   1.0 / 15,
                   true,
                   -1,
                   0},
        // The default 29.97 frames a second: the headers still follow the tables.
        TimingCase{"SixtyFramesAtTheDefaultRate",
                   [] { return SmallClip("rate60.mp4", "60"); },
                   {},
                   1.0 / 60,
                   false,
                   -1,
                   0},
        TimingCase{"ChapterTrack", ChapterClip, k25, 0.04, true, -1, 0},
        TimingCase{"SecondVideoTrackEmpty",
                   [] {
                     // Passed without InTracks, since the edit has to see "moov/trak" from above
                     // to put a second track beside it.
                     return WritePatched(SmallClip("two-video-base.mp4", "25"), "two-video.mp4",
                                         AddEmptyVideoTrack);
                   },
                   k25, 0.04, true, -1, 0}),
    [](const testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

}  // namespace
