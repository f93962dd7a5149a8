// What a player presents of a rewritten movie: the track it would play when
// a kind has two, and the part of the media the source's edit list shows.
// Clips made with ffmpeg at test time, their edit lists patched to the
// trims that encoders and editors write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
using testsupport::ReadBigEndian32;

// ------------------------------------------------------------ track choice

struct ChoiceCase {
  const char* name;
  std::vector<std::string> inputsAndMaps;  // ffmpeg inputs and -map options
  std::string stream;                      // "a" or "v": the kind with two tracks
  int enabled;                             // which of the two the muxer enables
};
void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

class TrackChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// The muxer enables the first track of a kind unless another is marked
// default; the second kind comes last, so the walk meets both of the first.
TEST_P(TrackChoiceTest, TheEnabledTrackIsConverted) {
  SKIP_WITHOUT_FFMPEG();
  const ChoiceCase& c = GetParam();
  std::vector<std::string> arguments = c.inputsAndMaps;
  arguments.insert(arguments.end(), {"-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
  const std::string tag = "-disposition:" + c.stream + ":";
  arguments.insert(arguments.end(), {tag + "0", c.enabled == 0 ? "default" : "0", tag + "1",
                                     c.enabled == 1 ? "default" : "0"});
  const std::string source = ClipMaker::Make(std::string(c.name) + ".mp4", arguments);
  ASSERT_FALSE(source.empty());
  const std::string target = ClipMaker::PathFor(std::string(c.name) + "-psp.mp4");
  const testsupport::ProcessResult rewrite =
      testsupport::RunAtomfix({"-source", source, "-target", target, "-frmrate", "25", "-frmscale", "1"});
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;
  const std::string kept = c.stream + ":" + std::to_string(c.enabled);
  const std::string dropped = c.stream + ":" + std::to_string(1 - c.enabled);
  ASSERT_NE(testsupport::PacketHashes(source, kept), testsupport::PacketHashes(source, dropped));
  EXPECT_EQ(testsupport::PacketHashes(target, c.stream + ":0"), testsupport::PacketHashes(source, kept));
}

const std::vector<std::string> kTwoSounds = {"-f",   "lavfi", "-i",   "testsrc2=size=160x120:rate=25",
                                             "-f",   "lavfi", "-i",   "sine=frequency=440:sample_rate=48000",
                                             "-f",   "lavfi", "-i",   "sine=frequency=880:sample_rate=48000",
                                             "-map", "1:a",   "-map", "2:a",
                                             "-map", "0:v"};
const std::vector<std::string> kTwoPictures = {
    "-f",   "lavfi", "-i",   "testsrc2=size=160x120:rate=25",
    "-f",   "lavfi", "-i",   "testsrc=size=160x120:rate=25",
    "-f",   "lavfi", "-i",   "sine=frequency=440:sample_rate=48000",
    "-map", "0:v",   "-map", "1:v",
    "-map", "2:a"};

INSTANTIATE_TEST_SUITE_P(Cases, TrackChoiceTest,
                         testing::Values(ChoiceCase{"SecondSoundDisabled", kTwoSounds, "a", 0},
                                         ChoiceCase{"FirstSoundDisabled", kTwoSounds, "a", 1},
                                         ChoiceCase{"SecondVideoDisabled", kTwoPictures, "v", 0},
                                         ChoiceCase{"FirstVideoDisabled", kTwoPictures, "v", 1}),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// ------------------------------------------------------------ edit lists

// One edit as a player reads it, in seconds.
struct Edit {
  double duration;
  double mediaTime;  // negative: an empty edit
};

struct TrackPresentation {
  std::string handler;
  std::vector<Edit> edits;
  double movieTick = 0;  // seconds
  double mediaTick = 0;
};

uint64_t HeaderField(const Bytes& atom, size_t v0Offset, bool time) {
  if (atom[8] != 1) return ReadBigEndian32(atom, v0Offset);
  const size_t at = v0Offset + 8;  // behind the two widened times
  return time ? (uint64_t{ReadBigEndian32(atom, at)} << 32 | ReadBigEndian32(atom, at + 4))
              : ReadBigEndian32(atom, at);
}

// Every track's edits as the file says them.
std::vector<TrackPresentation> ReadPresentation(const std::string& file) {
  std::vector<TrackPresentation> tracks;
  uint32_t movieTimescale = 0;
  std::vector<Bytes> elsts;
  for (const testsupport::AtomRecord& record : testsupport::ReadAtomLayout(file)) {
    const Bytes atom = testsupport::ReadFileRange(file, record.offset, record.size);
    if (record.path == "moov/mvhd") movieTimescale = static_cast<uint32_t>(HeaderField(atom, 20, false));
    if (record.path == "moov/trak") {
      tracks.emplace_back();
      elsts.emplace_back();
    }
    if (tracks.empty()) continue;
    if (record.path == "moov/trak/mdia/hdlr")
      tracks.back().handler = std::string(atom.begin() + 16, atom.begin() + 20);
    if (record.path == "moov/trak/mdia/mdhd") tracks.back().mediaTick = 1.0 / HeaderField(atom, 20, false);
    if (record.path == "moov/trak/edts/elst") elsts.back() = atom;
  }
  for (size_t t = 0; t < tracks.size(); ++t) {
    tracks[t].movieTick = 1.0 / movieTimescale;
    const Bytes& elst = elsts[t];
    if (elst.empty()) continue;
    for (uint32_t i = 0; i < ReadBigEndian32(elst, 12); ++i) {
      const uint32_t duration = ReadBigEndian32(elst, 16 + 12 * i);
      const int32_t mediaTime = static_cast<int32_t>(ReadBigEndian32(elst, 20 + 12 * i));
      tracks[t].edits.push_back(
          {duration * tracks[t].movieTick, mediaTime < 0 ? -1.0 : mediaTime * tracks[t].mediaTick});
    }
  }
  return tracks;
}

const TrackPresentation* Find(const std::vector<TrackPresentation>& tracks, const std::string& handler) {
  for (const TrackPresentation& track : tracks) {
    if (track.handler == handler) return &track;
  }
  return nullptr;
}

// An 'edts' of version-0 entries: duration in the movie timescale, media
// time in the media timescale (-1: empty).
Bytes EditBox(const std::vector<std::pair<uint32_t, int32_t>>& entries) {
  testsupport::AtomBuilder elst("elst");
  elst.U32(0).U32(static_cast<uint32_t>(entries.size()));
  for (const auto& [duration, mediaTime] : entries)
    elst.U32(duration).U32(static_cast<uint32_t>(mediaTime)).U32(0x00010000);
  return testsupport::MakeAtom("edts", elst.Build());
}

std::string WithEdits(const std::string& clip, const std::string& name, const std::string& handler,
                      Bytes edts) {
  if (clip.empty()) return clip;
  const Bytes bytes = testsupport::ReadFileRange(clip, 0, std::filesystem::file_size(clip));
  const Bytes patched = testsupport::PatchAtoms(
      bytes, testsupport::InTracks(handler, [&](const std::string& path, const Bytes& atom) {
        return path == "trak/edts" ? edts : atom;
      }));
  const std::string path = ClipMaker::PathFor(name);
  EXPECT_TRUE(testsupport::WriteFileBytes(path, patched));
  return path;
}

// 2 s at 25 frames a second with B-frames (media timescale 12800, 512 ticks
// a frame, shown 1024 ticks late) and 48 kHz AAC (primed by 1024 samples);
// the movie timescale is 1000.
std::string BaseClip() {
  return ClipMaker::Make("edit-base.mp4",
                         {"-f",       "lavfi",   "-i",   "testsrc2=size=160x120:rate=25",
                          "-f",       "lavfi",   "-i",   "sine=frequency=440:sample_rate=48000",
                          "-t",       "2",       "-c:v", "libx264",
                          "-bf",      "2",       "-g",   "12",
                          "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

struct EditCase {
  const char* name;
  std::string handler;
  Bytes edts;
};
void PrintTo(const EditCase& row, std::ostream* out) { *out << row.name; }

class EditListTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditListTest, ThePresentationStaysWithinOneTick) {
  SKIP_WITHOUT_FFMPEG();
  const EditCase& c = GetParam();
  const std::string source = WithEdits(BaseClip(), std::string(c.name) + ".mp4", c.handler, c.edts);
  ASSERT_FALSE(source.empty());
  const std::string target = ClipMaker::PathFor(std::string(c.name) + "-psp.mp4");
  const testsupport::ProcessResult rewrite = testsupport::RunAtomfix(
      {"-source", source, "-target", target, "-frmrate", "25", "-frmscale", "1", "-sampling", "48000"});
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;

  const std::vector<TrackPresentation> before = ReadPresentation(source);
  const std::vector<TrackPresentation> after = ReadPresentation(target);
  for (const char* handler : {"vide", "soun"}) {
    const TrackPresentation* was = Find(before, handler);
    const TrackPresentation* is = Find(after, handler);
    ASSERT_NE(was, nullptr);
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(is->edits.size(), was->edits.size()) << handler;
    // One tick of the coarser timescale of either file.
    const double movieTick = std::max(was->movieTick, is->movieTick) + 1e-9;
    const double mediaTick = std::max(was->mediaTick, is->mediaTick) + 1e-9;
    for (size_t i = 0; i < was->edits.size(); ++i) {
      EXPECT_NEAR(is->edits[i].duration, was->edits[i].duration, movieTick) << handler << " edit " << i;
      EXPECT_NEAR(is->edits[i].mediaTime, was->edits[i].mediaTime, mediaTick) << handler << " edit " << i;
    }
  }
  // A player shows the same: ffprobe's lengths of the streams agree.
  for (const char* stream : {"v:0", "a:0"}) {
    EXPECT_NEAR(std::stod(testsupport::StreamField(target, stream, "duration")),
                std::stod(testsupport::StreamField(source, stream, "duration")), 0.001)
        << stream;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditListTest,
                         testing::Values(
                             // The encoder's padding hidden: 50 ms less than the media holds.
                             EditCase{"SoundPaddingTrimmed", "soun", EditBox({{1950, 1024}})},
                             // From frame 10 (shown 1024 ticks late) for one second.
                             EditCase{"VideoTrimmedInTheMiddle", "vide", EditBox({{1000, 1024 + 10 * 512}})},
                             EditCase{"EmptyEditBeforeATrimmedEdit", "soun",
                                      EditBox({{500, -1}, {1400, 1024}})}),
                         [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

}  // namespace
