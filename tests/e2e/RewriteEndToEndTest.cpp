// The atomfix rewrite run as a user runs it, on clips made with ffmpeg at
// test time in the layouts encoders write. Each output is checked by its
// properties: the verdict on it, the bytes and order of every sample as
// ffprobe reads them, a clean decode, and the frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
using testsupport::DecodeErrors;
using testsupport::PacketHashes;
using testsupport::ProcessResult;
using testsupport::RunAtomfix;
using testsupport::StreamField;
using Lines = std::vector<std::string>;


// atomfix -source source -target target, then any further options.
ProcessResult RunRewrite(const std::string& source, const std::string& target,
                         const std::vector<std::string>& options = {}) {
  std::vector<std::string> arguments = {"-source", source, "-target", target};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return RunAtomfix(arguments);
}

std::string LastLine(const ProcessResult& result) {
  const Lines lines = testsupport::SplitLines(result.out);
  return lines.empty() ? std::string() : lines.back();
}

bool HasLine(const ProcessResult& result, const std::string& line) {
  const Lines lines = testsupport::SplitLines(result.out);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The size of every packet of one stream, in file order.
Lines PacketSizes(const std::string& file, const std::string& stream) {
  return testsupport::PacketFields(file, stream, "size");
}

std::vector<std::string> ClipArguments(const std::string& rate, const std::string& sampling, double seconds,
                                       std::vector<std::string> extra) {
  return testsupport::TestPatternClipArguments("size=160x120:rate=" + rate, "sample_rate=" + sampling,
                                               seconds, extra);
}

std::string TargetFor(const std::string& name) { return ClipMaker::PathFor(name + "-psp.mp4"); }

using AtomLayout = std::vector<testsupport::AtomRecord>;

// A copy of clip, named name, with its bytes changed by patch, which also
// sees the clip's atom layout. Empty when there is no clip or patch finds
// nothing to change.
std::string PatchedCopy(const std::string& clip, const std::string& name,
                        const std::function<bool(Bytes&, const AtomLayout&)>& patch) {
  if (clip.empty()) return clip;
  Bytes bytes = testsupport::ReadFileRange(clip, 0, std::filesystem::file_size(clip));
  if (!patch(bytes, testsupport::ReadAtomLayout(clip))) return "";
  const std::string path = ClipMaker::PathFor(name);
  EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
  return path;
}

// ---------------------------------------------------------------- layouts

// Turns the version-0 'mvhd', 'tkhd' and 'mdhd' of a clip whose 'moov' is
// its last atom into version 1 (64-bit times), as some muxers write them.
Bytes WidenHeader(const std::string& type, const Bytes& atom) {
  if (atom.size() < 12 || atom[8] != 0) return atom;
  auto at = [&](size_t offset, size_t count) {
    return Bytes(atom.begin() + offset, atom.begin() + offset + count);
  };
  auto widen = [](const Bytes& field) { return testsupport::Concat({Bytes(4, 0), field}); };
  Bytes content = {1, atom[9], atom[10], atom[11]};
  if (type == "tkhd") {  // creation, modification, track ID, reserved, duration
    content = testsupport::Concat({content, widen(at(12, 4)), widen(at(16, 4)), at(20, 8), widen(at(28, 4)),
                                   Bytes(atom.begin() + 32, atom.end())});
  } else {  // creation, modification, timescale, duration
    content = testsupport::Concat({content, widen(at(12, 4)), widen(at(16, 4)), at(20, 4), widen(at(24, 4)),
                                   Bytes(atom.begin() + 28, atom.end())});
  }
  return testsupport::MakeAtom(type, content);
}

Bytes WidenHeaders(const Bytes& bytes, size_t offset, size_t end) {
  Bytes out;
  while (offset + 8 <= end) {
    const uint32_t size = testsupport::ReadBigEndian32(bytes, offset);
    const std::string type(bytes.begin() + offset + 4, bytes.begin() + offset + 8);
    if (size < 8 || offset + size > end) break;
    const Bytes atom(bytes.begin() + offset, bytes.begin() + offset + size);
    if (type == "moov" || type == "trak" || type == "mdia") {
      out = testsupport::Concat(
          {out, testsupport::MakeAtom(type, WidenHeaders(bytes, offset + 8, offset + size))});
    } else if (type == "mvhd" || type == "tkhd" || type == "mdhd") {
      out = testsupport::Concat({out, WidenHeader(type, atom)});
    } else {
      out = testsupport::Concat({out, atom});
    }
    offset += size;
  }
  return out;
}

std::string MakeVersionOneClip() {
  return PatchedCopy(ClipMaker::Make("v0-clip.mp4", ClipArguments("25", "24000", 2, {})), "v1-headers.mp4",
                     [](Bytes& bytes, const AtomLayout&) {
                       bytes = WidenHeaders(bytes, 0, bytes.size());
                       return true;
                     });
}

std::string MakeExtraTracksClip() {
  const std::string subtitles = ClipMaker::PathFor("extra.srt");
  std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n";
  return ClipMaker::Make("extra-tracks.mp4",
                         {"-f",   "lavfi",   "-i",       "testsrc2=size=160x120:rate=25",
                          "-f",   "lavfi",   "-i",       "sine=frequency=440:sample_rate=24000",
                          "-f",   "lavfi",   "-i",       "sine=frequency=880:sample_rate=24000",
                          "-i",   subtitles, "-map",     "0:v",
                          "-map", "1:a",     "-map",     "2:a",
                          "-map", "3:s",     "-t",       "2",
                          "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac",     "-c:s",     "mov_text"});
}

// An ffmpeg QuickTime movie: 'wide' padding and a user-data 'udta' whose
// '\xA9swr' type starts with the copyright sign.
std::string MakeQuickTimeClip() {
  return ClipMaker::Make("quicktime.mov", ClipArguments("25", "24000", 2, {}));
}

// The 8-byte 'free' that ffmpeg writes before 'mdat' and the 'mdat' header
// become one 16-byte header with a 64-bit size (32-bit size 1), as Android
// writes it: no sample moves.
std::string MakeLargeSizeMdatClip() {
  return PatchedCopy(ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})),
                     "large-size-mdat.mp4", [](Bytes& bytes, const AtomLayout& layout) {
                       const auto free = testsupport::FindAtomsByPath(layout, "free");
                       const auto mdat = testsupport::FindAtomsByPath(layout, "mdat");
                       const bool adjacent = free.size() == 1 && free[0].size == 8 && mdat.size() == 1 &&
                                             mdat[0].offset == free[0].offset + 8;
                       EXPECT_TRUE(adjacent);
                       if (!adjacent) return false;
                       const uint64_t largeSize = mdat[0].size + 8;
                       Bytes header = {0, 0, 0, 1, 'm', 'd', 'a', 't'};
                       for (int shift = 56; shift >= 0; shift -= 8) {
                         header.push_back(static_cast<uint8_t>(largeSize >> shift));
                       }
                       std::copy(header.begin(), header.end(), bytes.begin() + free[0].offset);
                       return true;
                     });
}

// A "fast start" clip, 'mdat' last, its size 0: it runs to the end of the
// file.
std::string MakeSizeZeroMdatClip() {
  return PatchedCopy(
      ClipMaker::Make("faststart.mp4", ClipArguments("30000/1001", "48000", 2, {"-movflags", "+faststart"})),
      "size-zero-mdat.mp4", [](Bytes& bytes, const AtomLayout& layout) {
        const auto mdat = testsupport::FindAtomsByPath(layout, "mdat");
        const bool last = mdat.size() == 1 && mdat[0].offset + mdat[0].size == bytes.size();
        EXPECT_TRUE(last);
        if (!last) return false;
        std::fill(bytes.begin() + mdat[0].offset, bytes.begin() + mdat[0].offset + 4, 0);
        return true;
      });
}

// ------------------------------------------------ files people have

// A movie that says fragments may follow ('mvex' with a 'trex') but holds
// every sample in 'moov', as a phone's recording does.
std::string MakeMvexWithoutMoofClip() {
  return PatchedCopy(
      ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})), "mvex-no-moof.mp4",
      [](Bytes& bytes, const AtomLayout&) {
        bytes = testsupport::PatchAtoms(bytes, [](const std::string& path, const Bytes& atom) {
          if (path != "moov") return atom;
          const Bytes trex = testsupport::AtomBuilder("trex").U32(0).U32(1).U32(1).Zeros(12).Build();
          return testsupport::MakeAtom("moov", testsupport::Concat({Bytes(atom.begin() + 8, atom.end()),
                                                                    testsupport::MakeAtom("mvex", trex)}));
        });
        return true;
      });
}

// The video track gains a QuickTime user data whose children end with the
// 32-bit zero.
Bytes UserDataEndingInZero() {
  return testsupport::MakeAtom(
      "udta", testsupport::Concat({testsupport::MakeAtom("\xA9nam", Bytes(5, 'a')), Bytes(4, 0)}));
}

std::string MakeUserDataZeroClip() {
  return PatchedCopy(ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})), "udta-zero.mp4",
                     [](Bytes& bytes, const AtomLayout&) {
                       bytes = testsupport::PatchAtoms(
                           bytes,
                           testsupport::InTracks("vide", [](const std::string& path, const Bytes& atom) {
                             if (path != "trak/tkhd") return atom;
                             return testsupport::Concat({atom, UserDataEndingInZero()});
                           }));
                       return true;
                     });
}

// Two bytes behind the last atom, as a transfer in text mode adds them.
std::string MakeStrayBytesClip() {
  return PatchedCopy(ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})),
                     "stray-bytes.mp4", [](Bytes& bytes, const AtomLayout&) {
                       bytes.push_back(0x0D);
                       bytes.push_back(0x0A);
                       return true;
                     });
}

// Bytes behind a whole movie as an app's upload leaves them: 13 of them,
// whose first 8 read as a size 219 MB past the end and a type of no
// letters. With typeBytes they read as an atom of that type instead.
std::string MakeTrailingBytesClip(const std::string& name, const std::string& typeBytes) {
  return PatchedCopy(ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})), name,
                     [=](Bytes& bytes, const AtomLayout&) {
                       const Bytes size = {0x0D, 0x0F, 0x00, 0x00};
                       const Bytes type = typeBytes.empty() ? Bytes{0x00, 0x01, 0x9C, 0xE2}
                                                            : Bytes(typeBytes.begin(), typeBytes.end());
                       bytes = testsupport::Concat({bytes, size, type, Bytes{0x47, 0x11, 0x00, 0x00, 0x2A}});
                       return true;
                     });
}

// The video's time-to-sample table rewritten as entries (count, delta);
// the clip's 'moov' comes last, so it may change size.
std::string MakeVideoTimingClip(
    const std::string& clip, const std::string& name,
    const std::function<std::vector<std::pair<uint32_t, uint32_t>>(uint32_t)>& entries) {
  return PatchedCopy(clip, name, [&](Bytes& bytes, const AtomLayout&) {
    bool patched = false;
    bytes = testsupport::PatchAtoms(
        bytes, testsupport::InTracks("vide", [&](const std::string& path, const Bytes& atom) {
          if (path != "trak/mdia/minf/stbl/stts") return atom;
          uint32_t samples = 0;
          for (uint32_t i = 0; i < testsupport::ReadBigEndian32(atom, 12); ++i) {
            samples += testsupport::ReadBigEndian32(atom, 16 + 8 * i);
          }
          testsupport::AtomBuilder stts("stts");
          const auto table = entries(samples);
          stts.U32(0).U32(static_cast<uint32_t>(table.size()));
          for (const auto& [count, delta] : table) stts.U32(count).U32(delta);
          patched = true;
          return stts.Build();
        }));
    return patched;
  });
}

// A 1 MHz video clock whose first sample lasts 1 us and whose second takes
// the rest of its frame, as a stream recorder writes it. Without B-frames:
// a frame shown 1 us after another would make the decoder's own timing
// collide, in the source as in the output.
std::string MakeMicrosecondSampleClip() {
  return MakeVideoTimingClip(
      ClipMaker::Make("microsecond-clock.mp4",
                      ClipArguments("25", "24000", 2, {"-video_track_timescale", "1000000", "-bf", "0"})),
      "microsecond-sample.mp4", [](uint32_t samples) {
        return std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 79999}, {samples - 2, 40000}};
      });
}

// Every video sample of 0 ticks, as a broken muxer writes them.
std::string MakeNoDurationsClip() {
  return MakeVideoTimingClip(ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})),
                             "no-durations.mp4", [](uint32_t samples) {
                               return std::vector<std::pair<uint32_t, uint32_t>>{{samples, 0}};
                             });
}

// The sound track's media box renamed 'tref', the name of a box of track
// references that the reader also takes for a container.
std::string MakeMediaNamedTrefClip() {
  return PatchedCopy(
      ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})), "media-named-tref.mp4",
      [](Bytes& bytes, const AtomLayout&) {
        bool renamed = false;
        bytes = testsupport::PatchAtoms(bytes, [&](const std::string& path, const Bytes& atom) {
          if (path != "moov/trak" || !testsupport::TrackHasHandler(atom, "soun")) return atom;
          return testsupport::PatchAtoms(atom, [&](const std::string& inner, const Bytes& child) {
            if (inner != "trak/mdia") return child;
            renamed = true;
            return testsupport::MakeAtom("tref", Bytes(child.begin() + 8, child.end()));
          });
        });
        return renamed;
      });
}

// A phone's Live Photo video: 16-bit LPCM, mono at 44.1 kHz, in QuickTime's
// version-2 sound description, whose version-0 fields hold the
// placeholders 3 channels and 1.0 Hz.
std::string MakeLivePhotoClip() {
  const std::string clip =
      ClipMaker::Make("pcm-sound.mov", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-f", "lavfi",
                                        "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v",
                                        "libx264", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "1"});
  return PatchedCopy(clip, "live-photo.mov", [](Bytes& bytes, const AtomLayout&) {
    bool patched = false;
    bytes = testsupport::PatchAtoms(
        bytes, testsupport::InTracks("soun", [&](const std::string& path, const Bytes& atom) {
          if (path != "trak/mdia/minf/stbl/stsd") return atom;
          patched = true;
          return testsupport::AtomBuilder("stsd")
              .U32(0)
              .U32(1)
              .Append(testsupport::MakeVersion2SoundEntry(44100.0, 1))
              .Build();
        }));
    return patched;
  });
}

// A "fast start" clip whose last atom, 'mdat', says it runs 1000 bytes past
// the end of the file, while every sample lies inside it.
std::string MakeCutMdatClip() {
  return PatchedCopy(
      ClipMaker::Make("faststart.mp4", ClipArguments("30000/1001", "48000", 2, {"-movflags", "+faststart"})),
      "cut-mdat.mp4", [](Bytes& bytes, const AtomLayout& layout) {
        const auto mdat = testsupport::FindAtomsByPath(layout, "mdat");
        const bool last = mdat.size() == 1 && mdat[0].offset + mdat[0].size == bytes.size();
        EXPECT_TRUE(last);
        if (!last) return false;
        testsupport::PutU32(bytes, mdat[0].offset, static_cast<uint32_t>(mdat[0].size + 1000));
        return true;
      });
}

struct LayoutCase {
  const char* name;
  std::function<std::string()> make;
  std::vector<std::string> options;  // of the rewrite
  std::string frameRate;             // what ffprobe must report; empty for variable rates
  double durationSeconds;            // of the video, kept at the source's own rate; 0: not checked
};
void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }

std::function<std::string()> Clip(const char* name, std::string rate, std::string sampling, double seconds,
                                  std::vector<std::string> extra = {}) {
  return [=] {
    return ClipMaker::Make(std::string(name) + ".mp4", ClipArguments(rate, sampling, seconds, extra));
  };
}

class RewriteLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(RewriteLayoutTest, OutputIsCompatibleAndHoldsEverySample) {
  SKIP_WITHOUT_FFMPEG();
  const LayoutCase& layout = GetParam();
  const std::string source = layout.make();
  ASSERT_FALSE(source.empty());
  const std::string target = TargetFor(layout.name);

  // The source is judged, compatible or not.
  const ProcessResult sourceVerdict = RunAtomfix({"-source", source});
  EXPECT_TRUE(sourceVerdict.exitStatus == 0 || sourceVerdict.exitStatus == 1) << sourceVerdict.out;

  const ProcessResult rewrite = RunRewrite(source, target, layout.options);
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;
  EXPECT_EQ(LastLine(rewrite), "Flush result is 0");

  const ProcessResult verdict = RunAtomfix({"-source", target});
  EXPECT_EQ(verdict.exitStatus, 0);
  EXPECT_EQ(LastLine(verdict), "This file is compatible with PSP.");

  for (const char* stream : {"v:0", "a:0"}) {
    const Lines expected = PacketHashes(source, stream);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(PacketHashes(target, stream), expected) << stream;
  }
  EXPECT_EQ(DecodeErrors(target), "");
  // Only the video and the sound track remain.
  EXPECT_EQ(StreamField(target, "2", "index"), "");

  if (!layout.frameRate.empty()) {
    EXPECT_EQ(StreamField(target, "v:0", "r_frame_rate"), layout.frameRate);
  }
  if (layout.durationSeconds > 0) {
    EXPECT_NEAR(std::stod(StreamField(target, "v:0", "duration")), layout.durationSeconds, 0.01);
  }
}

const std::vector<std::string> k25At24k = {"-frmrate", "25", "-frmscale", "1", "-sampling", "24000"};

INSTANTIATE_TEST_SUITE_P(
    Layouts, RewriteLayoutTest,
    testing::Values(
        // ftyp, free, mdat, moov; AAC ending in a short packet (two stts entries).
        LayoutCase{"MdatBeforeMoov", Clip("mdat-first", "25", "24000", 2), k25At24k, "25/1", 2.0},
        LayoutCase{"MoovBeforeMdat",
                   Clip("faststart", "30000/1001", "48000", 2, {"-movflags", "+faststart"}),
                   {"-sampling", "48000"},
                   "30000/1001",
                   2.002},
        LayoutCase{"BFrames",
                   Clip("bframes", "25", "48000", 2, {"-bf", "2", "-g", "12"}),
                   {"-frmrate", "25", "-frmscale", "1", "-sampling", "48000"},
                   "25/1",
                   2.0},
        // Frames 5 to 7 dropped: the video's stts has several entries.
        LayoutCase{
            "SeveralVideoTimingEntries",
            Clip("vfr", "25", "24000", 2, {"-vf", "select='not(between(n\\,5\\,7))'", "-fps_mode", "vfr"}),
            k25At24k, "", 0},
        LayoutCase{"VersionOneHeaders", MakeVersionOneClip, k25At24k, "25/1", 2.0},
        LayoutCase{"LargeMediaTimescale",
                   Clip("large-timescale", "25", "24000", 3, {"-video_track_timescale", "1000000000"}),
                   k25At24k, "25/1", 3.0},
        LayoutCase{"ExtraTracksRemoved", MakeExtraTracksClip, k25At24k, "25/1", 2.0},
        LayoutCase{"QuickTimeMovie", MakeQuickTimeClip, k25At24k, "25/1", 2.0},
        LayoutCase{"LargeSizeMdat", MakeLargeSizeMdatClip, k25At24k, "25/1", 2.0},
        LayoutCase{"SizeZeroMdat", MakeSizeZeroMdatClip, {"-sampling", "48000"}, "30000/1001", 2.002},
        LayoutCase{"MvexWithoutMoof", MakeMvexWithoutMoofClip, k25At24k, "25/1", 2.0},
        LayoutCase{"UserDataEndingInZero", MakeUserDataZeroClip, k25At24k, "25/1", 2.0},
        LayoutCase{"TwoStrayBytesAtTheEnd", MakeStrayBytesClip, k25At24k, "25/1", 2.0},
        LayoutCase{"ThirteenBytesOfNoAtomAtTheEnd",
                   [] { return MakeTrailingBytesClip("junk-bytes.mp4", ""); }, k25At24k, "25/1", 2.0},
        // The 1 us sample gets one tick at 90 kHz, lent by the next one.
        LayoutCase{"MicrosecondVideoSample", MakeMicrosecondSampleClip, {"-sampling", "24000"}, "", 2.0},
        LayoutCase{
            "MdatCutWithEverySampleInside", MakeCutMdatClip, {"-sampling", "48000"}, "30000/1001", 2.002},
        // The picture keeps its own rate unless the options give one.
        LayoutCase{"RateFromTheSource", Clip("mdat-first", "25", "24000", 2), {}, "25/1", 0},
        LayoutCase{"RateFromTheOptions",
                   Clip("mdat-first", "25", "24000", 2),
                   {"-frmrate", "30000", "-frmscale", "1001"},
                   "30000/1001",
                   0}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The user data's closing zero is written where it was, behind its children.
TEST(RewriteUserDataTest, TheClosingZeroIsKept) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = MakeUserDataZeroClip();
  ASSERT_FALSE(source.empty());
  const std::string target = TargetFor("udta-zero-kept");
  ASSERT_EQ(RunRewrite(source, target, k25At24k).exitStatus, 0);
  const auto udta = testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(target), "moov/trak/udta");
  ASSERT_EQ(udta.size(), 1u);
  EXPECT_EQ(testsupport::ReadFileRange(target, udta[0].offset, udta[0].size), UserDataEndingInZero());
}

// The bytes of no atom behind the movie are named, for the verdict and the
// rewrite alike, and left out of the output.
TEST(RewriteTrailingBytesTest, BytesOfNoAtomAreNamedAndLeftOut) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = MakeTrailingBytesClip("junk-bytes.mp4", "");
  ASSERT_FALSE(source.empty());
  const std::string target = TargetFor("junk-bytes-left-out");
  const ProcessResult verdict = RunAtomfix({"-source", source});
  EXPECT_EQ(verdict.exitStatus, 1) << verdict.out;
  EXPECT_TRUE(HasLine(verdict, "Ignored: 13 bytes after the last atom")) << verdict.out;
  const ProcessResult rewrite = RunRewrite(source, target, k25At24k);
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;
  EXPECT_TRUE(HasLine(rewrite, "Ignored: 13 bytes after the last atom")) << rewrite.out;
  // The output ends where its 'moov' does.
  const AtomLayout layout = testsupport::ReadAtomLayout(target);
  Lines types;
  for (const testsupport::AtomRecord& atom : layout) {
    if (atom.depth == 0) types.push_back(atom.type);
  }
  EXPECT_EQ(types, (Lines{"ftyp", "uuid", "free", "mdat", "moov"}));
  const auto moov = testsupport::FindAtomsByPath(layout, "moov");
  ASSERT_EQ(moov.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(target), moov[0].offset + moov[0].size);
}

// The Live Photo converts with no options: its sound keeps its real rate
// and channels, which the playback report names too.
TEST(RewriteLivePhotoTest, TheSoundKeepsItsRealRateAndChannels) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = MakeLivePhotoClip();
  ASSERT_FALSE(source.empty());
  const std::string target = TargetFor("live-photo");
  const ProcessResult rewrite = RunRewrite(source, target);
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;
  EXPECT_TRUE(HasLine(
      rewrite, "PSP playback: sound at 44100 Hz plays on some models only; 24000 and 48000 Hz play on all"))
      << rewrite.out;
  EXPECT_EQ(rewrite.out.find("sound channels"), std::string::npos) << rewrite.out;
  EXPECT_EQ(LastLine(RunAtomfix({"-source", target})), "This file is compatible with PSP.");
  EXPECT_EQ(StreamField(target, "a:0", "sample_rate"), "44100");
  EXPECT_EQ(StreamField(target, "a:0", "channels"), "1");
  // The output holds a sample a chunk, so PCM comes out in other packets:
  // the sound as decoded is compared.
  const auto decodedSound = [](const std::string& file) {
    return testsupport::RunProcess("ffmpeg", {"-v", "error", "-i", file, "-map", "0:a", "-f", "md5", "-"})
        .out;
  };
  EXPECT_FALSE(decodedSound(source).empty());
  EXPECT_EQ(decodedSound(target), decodedSound(source));
  EXPECT_EQ(PacketHashes(target, "v:0"), PacketHashes(source, "v:0"));
  EXPECT_EQ(DecodeErrors(target), "");
}

// The profile follows ftyp, the free atom keeps its place, and moov stays
// before or after mdat as it was.
TEST(RewriteTopLevelTest, AtomsKeepTheirOrder) {
  SKIP_WITHOUT_FFMPEG();
  const struct {
    const char* name;
    std::vector<std::string> extra;
    Lines expected;
  } cases[] = {{"mdat-first", {}, {"ftyp", "uuid", "free", "mdat", "moov"}},
               {"faststart", {"-movflags", "+faststart"}, {"ftyp", "uuid", "moov", "free", "mdat"}}};
  for (const auto& layout : cases) {
    const std::string source = ClipMaker::Make(std::string(layout.name) + "-order.mp4",
                                               ClipArguments("25", "24000", 1, layout.extra));
    ASSERT_FALSE(source.empty());
    const std::string target = TargetFor(std::string(layout.name) + "-order");
    ASSERT_EQ(RunRewrite(source, target).exitStatus, 0);
    Lines types;
    for (const testsupport::AtomRecord& atom : testsupport::ReadAtomLayout(target)) {
      if (atom.depth == 0) types.push_back(atom.type);
    }
    EXPECT_EQ(types, layout.expected) << layout.name;
  }
}

// A clip whose sound starts with zero-size samples: every sample up to the
// end of the first chunk that holds two or more, so the copy meets a chunk
// of them before any bytes.
std::string ZeroSizeChunkClip() {
  return PatchedCopy(
      ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})), "zero-size-chunk.mp4",
      [](Bytes& bytes, const AtomLayout& layout) {
        const auto stsz = testsupport::FindAtomsByPath(layout, "moov/trak/mdia/minf/stbl/stsz");
        const auto stsc = testsupport::FindAtomsByPath(layout, "moov/trak/mdia/minf/stbl/stsc");
        if (stsz.size() != 2 || stsc.size() != 2) return false;
        const Bytes table(bytes.begin() + stsc[1].offset, bytes.begin() + stsc[1].offset + stsc[1].size);
        const uint32_t entries = testsupport::ReadBigEndian32(table, 12);
        uint64_t firstSample = 0;
        for (uint32_t e = 0; e < entries; ++e) {
          const uint32_t firstChunk = testsupport::ReadBigEndian32(table, 16 + 12 * e);
          const uint32_t perChunk = testsupport::ReadBigEndian32(table, 20 + 12 * e);
          if (perChunk >= 2) {
            for (uint64_t k = 0; k < firstSample + perChunk; ++k) {
              const size_t at = stsz[1].offset + 20 + 4 * k;
              std::fill(bytes.begin() + at, bytes.begin() + at + 4, 0);
            }
            return true;
          }
          const uint32_t nextFirst =
              e + 1 < entries ? testsupport::ReadBigEndian32(table, 28 + 12 * e) : firstChunk + 1;
          firstSample += uint64_t{perChunk} * (nextFirst - firstChunk);
        }
        return false;
      });
}

// Zero-size samples, a whole chunk of them: copied as nothing, each keeping
// its entry and size 0, and every other sample copied unchanged.
TEST(RewriteZeroSizeTest, ZeroSizeSamplesAreCopiedAsNothing) {
  SKIP_WITHOUT_FFMPEG();
  const std::string source = ZeroSizeChunkClip();
  ASSERT_FALSE(source.empty());
  const std::string target = TargetFor("zero-size-chunk");
  const ProcessResult rewrite = RunRewrite(source, target, k25At24k);
  ASSERT_EQ(rewrite.exitStatus, 0) << rewrite.out;
  EXPECT_EQ(LastLine(rewrite), "Flush result is 0");
  EXPECT_EQ(LastLine(RunAtomfix({"-source", target})), "This file is compatible with PSP.");
  for (const char* stream : {"v:0", "a:0"}) {
    const Lines expected = PacketHashes(source, stream);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(PacketHashes(target, stream), expected) << stream;
  }
  const Lines sizes = PacketSizes(target, "a:0");
  EXPECT_EQ(sizes, PacketSizes(source, "a:0"));
  EXPECT_GE(std::count(sizes.begin(), sizes.end(), "0"), 2);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
  const char* name;
  std::function<std::string()> make;  // the source
  std::vector<std::string> options;
  int exitStatus;
  std::string line;  // somewhere in the output
};
void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

// The first bytes of clip, as many as keep says for its size.
std::string PrefixCopy(const std::string& clip, const std::string& name,
                       const std::function<uint64_t(uint64_t)>& keep) {
  return PatchedCopy(clip, name, [&](Bytes& bytes, const AtomLayout&) {
    bytes.resize(keep(bytes.size()));
    return true;
  });
}

std::string TruncatedCopy(const std::string& clip, const std::string& name, double keptFraction) {
  return PrefixCopy(clip, name, [=](uint64_t size) { return static_cast<uint64_t>(size * keptFraction); });
}

// The video 'stsz' announces one sample more than it lists.
std::string InconsistentTablesClip() {
  return PatchedCopy(ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})),
                     "inconsistent.mp4", [](Bytes& bytes, const AtomLayout& layout) {
                       const auto stsz =
                           testsupport::FindAtomsByPath(layout, "moov/trak/mdia/minf/stbl/stsz");
                       EXPECT_FALSE(stsz.empty());
                       if (stsz.empty()) return false;
                       bytes[stsz[0].offset + 19] += 1;
                       return true;
                     });
}

// The first sound chunk moved onto the first video chunk: a crafted source
// whose samples share bytes (a few such tables can announce gigabytes).
std::string OverlappingChunksClip() {
  const std::string clip = ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {}));
  if (clip.empty()) return clip;
  Bytes bytes = testsupport::ReadFileRange(clip, 0, std::filesystem::file_size(clip));
  const auto stco =
      testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(clip), "moov/trak/mdia/minf/stbl/stco");
  EXPECT_EQ(stco.size(), 2u);
  if (stco.size() != 2) return std::string();
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(stco[0].offset + 16), 4,
              bytes.begin() + static_cast<std::ptrdiff_t>(stco[1].offset + 16));
  const std::string path = ClipMaker::PathFor("overlapping.mp4");
  EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
  return path;
}

class RewriteRefusalTest : public testing::TestWithParam<RefusalCase> {};

// A refused source ends the run with a failure and a line that says why,
// and no output file is left behind.
TEST_P(RewriteRefusalTest, FailsAndSaysWhy) {
  SKIP_WITHOUT_FFMPEG();
  const RefusalCase& refusal = GetParam();
  const std::string source = refusal.make();
  ASSERT_FALSE(source.empty());
  const std::string target = TargetFor(refusal.name);
  const ProcessResult rewrite = RunRewrite(source, target, refusal.options);
  EXPECT_EQ(rewrite.exitStatus, refusal.exitStatus) << rewrite.out;
  EXPECT_TRUE(HasLine(rewrite, refusal.line)) << rewrite.out;
  EXPECT_FALSE(std::filesystem::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteRefusalTest,
    testing::Values(
        // moov first, cut inside mdat: samples lie past the end of the file.
        RefusalCase{"TruncatedInsideTheSamples",
                    [] {
                      return TruncatedCopy(
                          ClipMaker::Make("faststart.mp4", ClipArguments("30000/1001", "48000", 2,
                                                                         {"-movflags", "+faststart"})),
                          "cut-samples.mp4", 0.6);
                    },
                    {},
                    5,
                    "Invalid source: a video sample lies outside the source file"},
        // mdat first, cut inside moov: the reader runs out of bytes.
        RefusalCase{"TruncatedInsideMoov",
                    [] {
                      return TruncatedCopy(
                          ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})),
                          "cut-moov.mp4", 0.99);
                    },
                    {},
                    8,
                    "The source could not be read whole; nothing is written"},
        // mdat first, the last leaf of moov cut by 4 bytes: every atom
        // header is there, the leaf is not whole.
        RefusalCase{"LastLeafCutShort",
                    [] {
                      return PrefixCopy(
                          ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {})),
                          "cut-leaf.mp4", [](uint64_t size) { return size - 4; });
                    },
                    {},
                    8,
                    "The source could not be read whole; nothing is written"},
        RefusalCase{"InconsistentTables",
                    InconsistentTablesClip,
                    {},
                    5,
                    "Invalid source: the sample tables of the video track disagree"},
        RefusalCase{"VideoOnly",
                    [] {
                      return ClipMaker::Make("video-only.mp4",
                                             {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-t", "1",
                                              "-c:v", "libx264", "-pix_fmt", "yuv420p"});
                    },
                    {},
                    8,
                    "Unsupported source: no sound track (the PSP layout needs a video and a sound track)"},
        RefusalCase{"Fragmented",
                    Clip("fragmented", "25", "24000", 2, {"-movflags", "frag_keyframe+empty_moov"}),
                    {},
                    8,
                    "Unsupported source: fragmented file, 'moov' does not describe its samples"},
        RefusalCase{"FrameRateZero",
                    Clip("mdat-first", "25", "24000", 2),
                    {"-frmrate", "0"},
                    2,
                    "Invalid option: frmrate must not be 0"},
        RefusalCase{
            "OverlappingChunks", OverlappingChunksClip, {}, 5, "Invalid source: chunks of samples overlap"},
        // The sound track's tables lie in a box that is not its 'mdia':
        // the track has no media, and an output would have no sound.
        RefusalCase{"SoundMediaNamedTref",
                    MakeMediaNamedTrefClip,
                    {},
                    5,
                    "Invalid source: the sound track has no 'mdia'"},
        RefusalCase{"VideoOfNoDuration",
                    MakeNoDurationsClip,
                    {},
                    5,
                    "Invalid source: every video sample lasts 0 ticks"},
        RefusalCase{"VideoOfNoDurationWithARate", MakeNoDurationsClip, k25At24k, 5,
                    "Invalid source: every video sample lasts 0 ticks"},
        // Behind the movie, bytes of a valid type form an atom, and one
        // that runs past the end of the file is malformed.
        RefusalCase{"AtomRunningPastTheEndAfterTheMovie",
                    [] { return MakeTrailingBytesClip("junk-atom.mp4", "free"); },
                    {},
                    5,
                    "exception: 80420065"},
        // Values whose results would not fit their 32-bit fields (an option
        // value stops at 2147483647, which makes 3 seconds too long).
        RefusalCase{"FrameRateTooLarge",
                    Clip("mdat-first", "25", "24000", 2),
                    {"-frmrate", "2147483647"},
                    2,
                    "Invalid option: frmrate is too large"},
        RefusalCase{"TimescaleTooLarge",
                    Clip("three-seconds", "25", "24000", 3),
                    {"-timescale", "2147483647"},
                    2,
                    "Invalid option: timescale is too large"},
        RefusalCase{"SamplingTooLarge",
                    Clip("three-seconds", "25", "24000", 3),
                    {"-sampling", "2147483647"},
                    2,
                    "Invalid option: sampling is too large"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The source named as its own target, by its path, a link or another
// spelling of the path: refused before anything is opened for writing.
TEST(RewriteTargetTest, TheSourceIsNeverItsOwnTarget) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = ClipMaker::Make("mdat-first.mp4", ClipArguments("25", "24000", 2, {}));
  ASSERT_FALSE(clip.empty());
  const uint64_t size = std::filesystem::file_size(clip);
  const Bytes before = testsupport::ReadFileRange(clip, 0, size);
  const std::string link = ClipMaker::PathFor("link-to-source.mp4");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(clip, link);
  const std::string dotted = std::filesystem::path(clip).parent_path().string() + "/./mdat-first.mp4";
  for (const std::string& target : {clip, link, dotted}) {
    const ProcessResult rewrite = RunRewrite(clip, target);
    EXPECT_EQ(rewrite.exitStatus, 4) << target;
    EXPECT_EQ(LastLine(rewrite), "Can't write to output file") << target;
  }
  EXPECT_EQ(testsupport::ReadFileRange(clip, 0, size + 1), before);
}

}  // namespace
