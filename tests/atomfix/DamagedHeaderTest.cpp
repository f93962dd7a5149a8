// Headers no player gets past, made with the atom builder and run through
// the real program: the rewrite refuses with a line naming the track and the
// atom and leaves no target; the verdict names the same problem and says
// incompatible, also for an output of the rewrite damaged the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/atomfix/RewriteFixture.h"
#include "tests/support/AtomLayout.h"
#include "tests/support/AtomPatch.h"
#include "tests/support/AtomfixRun.h"

namespace atomfixtest {
namespace {

using testsupport::AtomEdit;
using testsupport::InTracks;
using testsupport::PutU32;
using testsupport::RunAtomfix;

// Makes an edit that changes the atom at one path and returns every other atom as it came. The
// change receives the complete atom, header included, and its result takes the atom's place.
// Capturing by copy matters: the edit is kept in a DamageCase and runs long after these arguments
// are gone. Paths start at "trak" for edits wrapped in InTracks and at "moov" for the others.
AtomEdit AtPath(const std::string& wanted, std::function<Bytes(Bytes)> change) {
  return [=](const std::string& path, const Bytes& atom) { return path == wanted ? change(atom) : atom; };
}

const std::string kStsd = "trak/mdia/minf/stbl/stsd";

// The damage is applied twice, to a fresh source and to a converted file, so it must find its atom
// in both layouts. The same line is expected from all three runs on damaged files.
struct DamageCase {
  const char* name;
  AtomEdit damage;
  std::string line;
};
void PrintTo(const DamageCase& row, std::ostream* out) { *out << row.name; }

// Compares complete lines, so a message with extra text before or after the expected one doesn't
// count as a match.
bool HasLine(const std::string& out, const std::string& line) {
  const std::vector<std::string> lines = testsupport::SplitLines(out);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DamagedHeaderTest : public testing::TestWithParam<DamageCase> {};

// Runs the program on a damaged source with a target, then without one, and last on a converted
// file damaged the same way. Exit status 5 is the refused rewrite; without a target the program
// only judges, with 1 for incompatible and 0 for a pass.
TEST_P(DamagedHeaderTest, RefusedWithItsLineAndJudgedIncompatible) {
  const DamageCase& c = GetParam();
  const Bytes good = BuildMovieFile(TenSecondMovie());
  const std::string source = WriteTempFile(testsupport::PatchAtoms(good, c.damage));
  const std::string target = source + "-psp.mp4";

  const testsupport::ProcessResult rewrite = RunAtomfix({"-source", source, "-target", target});
  EXPECT_EQ(rewrite.exitStatus, 5) << rewrite.out;
  EXPECT_TRUE(HasLine(rewrite.out, c.line)) << rewrite.out;
  EXPECT_TRUE(HasLine(rewrite.out, "Flush result is 80420065")) << rewrite.out;
  EXPECT_FALSE(std::filesystem::exists(target));

  const testsupport::ProcessResult verdict = RunAtomfix({"-source", source});
  EXPECT_EQ(verdict.exitStatus, 1) << verdict.out;
  EXPECT_TRUE(HasLine(verdict.out, c.line)) << verdict.out;

  // A PSP file made by the rewrite passes every rule until its headers are
  // damaged the same way.
  const std::string fine = WriteTempFile(good);
  const std::string converted = fine + "-psp.mp4";
  // These two are assertions because the rest depends on them: the converted file must exist
  // before its size is read, and it must pass undamaged, or the later verdict could not be put
  // down to the damage.
  ASSERT_EQ(RunAtomfix({"-source", fine, "-target", converted}).exitStatus, 0);
  ASSERT_EQ(RunAtomfix({"-source", converted}).exitStatus, 0);
  const Bytes output = testsupport::ReadFileRange(converted, 0, std::filesystem::file_size(converted));
  const std::string damaged = WriteTempFile(testsupport::PatchAtoms(output, c.damage));
  const testsupport::ProcessResult judged = RunAtomfix({"-source", damaged});
  EXPECT_EQ(judged.exitStatus, 1) << judged.out;
  EXPECT_TRUE(HasLine(judged.out, c.line)) << judged.out;
  EXPECT_TRUE(HasLine(judged.out, "This file is incompatible with PSP.")) << judged.out;
}

// An atom opens with four bytes of size and four of type, so byte 8 is the version. The atom comes
// by value, which leaves the caller's copy unchanged.
Bytes WithVersion(Bytes atom, uint8_t version) {
  atom[8] = version;
  return atom;
}

// InTracks confines an edit to the video or the sound track; the 'mvhd' edits go without it
// because that atom lies outside the tracks. MakeAtom puts an 8-byte header before its payload, so
// the 8 zero bytes given for 'tkhd' make an atom of 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeaderTest,
    testing::Values(
        DamageCase{"TrackHeaderOf16Bytes",
                   InTracks("vide", AtPath("trak/tkhd",
                                           [](Bytes) { return testsupport::MakeAtom("tkhd", Bytes(8, 0)); })),
                   "Invalid source: the video track's 'tkhd' is too short for its version"},
        DamageCase{
            "MediaHeaderVersion255",
            InTracks("soun", AtPath("trak/mdia/mdhd", [](Bytes atom) { return WithVersion(atom, 255); })),
            "Invalid source: the sound track's 'mdhd' has version 255"},
        DamageCase{"MovieHeaderVersion2",
                   AtPath("moov/mvhd", [](Bytes atom) { return WithVersion(atom, 2); }),
                   "Invalid source: the movie's 'mvhd' has version 2"},
        DamageCase{"MovieHeaderCut",
                   AtPath("moov/mvhd",
                          [](Bytes atom) {
                            // Skips the old header, since MakeAtom writes a new one, and drops the
                            // last four bytes. The atom's size field thus matches its bytes, and
                            // only the content is too short for the version.
                            return testsupport::MakeAtom("mvhd", Bytes(atom.begin() + 8, atom.end() - 4));
                          }),
                   "Invalid source: the movie's 'mvhd' is too short for its version"},
        DamageCase{"HandlerWithoutItsReservedWords",
                   InTracks("vide", AtPath("trak/mdia/hdlr",
                                           [](Bytes atom) {
                                             // Keeps 16 payload bytes: version and flags, the
                                             // predefined word, the handler type and the first of
                                             // three reserved words. With the handler type intact
                                             // the track is still recognised as video, so the
                                             // length is what gets refused.
                                             return testsupport::MakeAtom(
                                                 "hdlr", Bytes(atom.begin() + 8, atom.begin() + 24));
                                           })),
                   "Invalid source: the video track's 'hdlr' is too short for its version"},
        DamageCase{"NoSampleDescriptions", InTracks("soun", AtPath(kStsd, [](Bytes) { return Bytes(); })),
                   "Invalid source: the sound track has no sample description"},
        DamageCase{
            "EmptySampleDescriptions",
            InTracks("vide", AtPath(kStsd, [](Bytes) { return testsupport::MakeAtom("stsd", Bytes(8, 0)); })),
            "Invalid source: the video track has no sample description"},
        DamageCase{"EntryLongerThanItsAtom",
                   InTracks("vide", AtPath(kStsd,
                                           [](Bytes atom) {
                                             // The first entry's size stands at byte 16, after the
                                             // header, the version word and the entry count.
                                             // Adding 1 lets the entry claim one byte more than
                                             // before while the size of 'stsd' stays the same, the
                                             // smallest possible overrun.
                                             PutU32(atom, 16, testsupport::ReadBigEndian32(atom, 16) + 1);
                                             return atom;
                                           })),
                   "Invalid source: the video track's 'stsd' holds an entry that does not fit it"},
        DamageCase{"SampleToChunkNamesEntry2Of1",
                   InTracks("soun", AtPath("trak/mdia/minf/stbl/stsc",
                                           [](Bytes atom) {
                                             // Entries begin at byte 16 with the first chunk and
                                             // the samples per chunk, which puts the index at 24.
                                             // Indexes count from 1, so with one description 2 is
                                             // the first value out of range.
                                             PutU32(atom, 24, 2);  // the first entry's description index
                                             return atom;
                                           })),
                   "Invalid source: the sound track's 'stsc' names sample description 2 of 1"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace atomfixtest
