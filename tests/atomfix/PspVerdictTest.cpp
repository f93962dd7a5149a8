/*
 * Builds small movies in memory, reads each with AnalyzeBytes and captures what
 * CheckPspCompatibility prints, then compares the problem lines, the closing verdict line and, in
 * most tests, the returned code. The one-line builders at the top make atoms that satisfy the
 * rules, so a table row spells out just the atom it gets wrong. The table covers files that read
 * without error; the single tests after it cover a tree that must stay unchanged, a failed read, a
 * tree nothing was read into and samples cut off the end of the file. The read has to come before
 * the check, because the check works on the tree held by the same MovieFile.
 */
#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "tests/atomfix/MovieFixture.h"

namespace atomfixtest {
namespace {

using testsupport::AtomBuilder;
using testsupport::Concat;
using testsupport::MakeAtom;
using testsupport::MakeContainer;
using testsupport::MakeFtyp;
using testsupport::MakeHdlr;
using testsupport::MakeTrack;
using testsupport::MakeUuid;

Bytes PspFtyp() { return MakeFtyp("MSNV", "0000", {"MSNV", "isom"}); }
Bytes Prof() { return MakeUuid("PROF", 4); }
Bytes Usmt() { return MakeUuid("USMT"); }
Bytes Mvhd() { return MakeAtom("mvhd", Bytes(100)); }
Bytes Video() { return MakeTrack("vide", true); }
Bytes Sound() { return MakeTrack("soun", true); }
// Has a handler that is neither video nor sound but carries the same metadata as the other two, so
// a row using it can fail on the handler alone.
Bytes Other() { return MakeTrack("text", true); }
Bytes Mdat() { return MakeAtom("mdat", Bytes(8)); }

// Keeps the tracks in the order given, which matters because the verdict depends on it: a text
// track is reported when it comes first and ignored once a video and a sound track have been seen.
Bytes Movie(std::initializer_list<Bytes> tracks) {
  Bytes moov = Concat({Mvhd(), Usmt()});
  for (const Bytes& track : tracks) moov = Concat({moov, track});
  return MakeAtom("moov", moov);
}

// An empty problem list also means that the compatible verdict and its result code are expected,
// so a row cannot describe a file that is incompatible without a problem line.
struct VerdictCase {
  const char* name;
  Bytes file;
  std::vector<std::string> problems;  // the verdict line follows them
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// VerdictCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const VerdictCase& row, std::ostream* out) { *out << row.name; }

class VerdictTableTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTableTest, PrintsEachProblemAndTheVerdict) {
  const VerdictCase& c = GetParam();
  MovieFile movie;
  // A row must parse completely, because a failed read makes the verdict incompatible by itself
  // and would hide what the rules decided.
  ASSERT_EQ(AnalyzeBytes(movie, c.file).result, S_OK);
  HRESULT result = S_OK;
  std::vector<std::string> lines =
      testsupport::WithoutPlaybackReport(CaptureLines([&] { result = movie.CheckPspCompatibility(); }));
  std::vector<std::string> expected = c.problems;
  // Taken before the verdict line is appended; afterwards the list is not empty for any row.
  const bool compatible = expected.empty();
  expected.push_back(compatible ? "This file is compatible with PSP."
                                : "This file is incompatible with PSP.");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(result, compatible ? kPspCompatible : kPspIncompatible);
}

// Rows list problems in printing order. Most rules go on after a failure, so ThreeProblems gets
// three lines, but a missing or empty 'moov' ends the search. The brand rows probe the layout of
// 'ftyp': 8 header bytes and the major brand make 12, so nothing is left to match as a minor
// brand, while "MSNV" in the version word after it does match.
const VerdictCase kVerdictCases[] = {
    {"Compatible", testsupport::MakePspCompatibleFile(), {}},
    {"NoProfile", Concat({PspFtyp(), Movie({Video(), Sound()}), Mdat()}), {"'uuid:PROF' not found"}},
    {"ThreeProblems",
     Concat({MakeFtyp("isom", "0000", {"isom"}), Movie({Video(), Sound()})}),
     {"Major brand != MSNV", "Minor brand != MSNV", "'uuid:PROF' not found"}},
    {"OnlyTheMajorBrandWrong",
     Concat({MakeFtyp("isom", "0000", {"MSNV"}), Prof(), Movie({Video(), Sound()})}),
     {"Major brand != MSNV"}},
    {"MinorVersionWordCountsAsABrand",
     Concat({MakeFtyp("MSNV", "MSNV", {}), Prof(), Movie({Video(), Sound()})}),
     {}},
    {"TwelveByteFtypHasNoBrandWord",
     Concat({AtomBuilder("ftyp").FourCC("MSNV").Build(), Prof(), Movie({Video(), Sound()})}),
     {"Minor brand != MSNV"}},
    {"ShortFtypHasNoMajorBrand",
     Concat({MakeAtom("ftyp", {'M', 'S'}), Prof(), Movie({Video(), Sound()})}),
     {"Major brand != MSNV", "Minor brand != MSNV"}},
    {"NoFtyp", Concat({Prof(), Movie({Video(), Sound()})}), {"Major brand != MSNV", "Minor brand != MSNV"}},
    {"ProfileInsideMovie",
     Concat({PspFtyp(), MakeContainer("moov", {Mvhd(), Usmt(), Prof(), Video(), Sound()})}),
     {"'uuid:PROF' not found"}},
    {"ElevenByteUuidIsNoProfile",
     Concat({PspFtyp(), MakeAtom("uuid", {'P', 'R', 'O'}), Movie({Video(), Sound()})}),
     {"'uuid:PROF' not found"}},
    {"NoMovieSearchesNoFurther", Concat({PspFtyp(), Prof(), Mdat()}), {"'moov' not found"}},
    {"EmptyMovie", Concat({PspFtyp(), Prof(), MakeAtom("moov")}), {"'moov' not found"}},
    {"MovieMetadataTooDeep",
     Concat({PspFtyp(), Prof(),
             MakeContainer("moov", {Mvhd(), MakeContainer("udta", {Usmt()}), Video(), Sound()})}),
     {"'uuid:USMT' not found on moov"}},
    {"OtherTrackAfterBothIsNotExamined", Concat({PspFtyp(), Prof(), Movie({Video(), Sound(), Other()})}), {}},
    {"OtherTrackFirst",
     Concat({PspFtyp(), Prof(), Movie({Other(), Video(), Sound()})}),
     {"unknown 'trak'(s) exist"}},
    {"OnlyVideoSkipsTheTrackMetadataRule",
     Concat({PspFtyp(), Prof(), Movie({Video()})}),
     {"probably elementary stream"}},
    {"SoundWithoutMetadata",
     Concat({PspFtyp(), Prof(), Movie({Video(), MakeTrack("soun", false)})}),
     {"'uuid:USMT' not found on 'trak's"}},
    {"LaterVideoTrackIsTheOneChecked",
     Concat({PspFtyp(), Prof(), Movie({Video(), MakeTrack("vide", false), Sound()})}),
     {"'uuid:USMT' not found on 'trak's"}},
    {"ShortHandlerIsAnOtherTrack",
     Concat({PspFtyp(), Prof(),
             Movie({MakeContainer("trak", {MakeContainer("mdia", {MakeAtom("hdlr", Bytes(8))})}), Video(),
                    Sound()})}),
     {"unknown 'trak'(s) exist"}},
    {"TrackWithoutHandlerTakesTheNextOne",
     Concat({PspFtyp(), Prof(), Movie({MakeContainer("trak", {Usmt()}), Video(), Sound()})}),
     {}},
    // The walk takes the sound handler of the track after it, so the
    // handlerless track is the sound track that the last rule examines:
    // it has no media of its own.
    {"HandlerlessTrackBorrowsTheNextHandler",
     Concat({PspFtyp(), Prof(),
             Movie({Video(), MakeContainer("trak", {MakeAtom("tkhd", Bytes(84))}), Sound()})}),
     {"'uuid:USMT' not found on 'trak's", "Invalid source: the sound track has no 'mdia'"}},
    {"NoHandlerAnywhere",
     Concat({PspFtyp(), Prof(), Movie({MakeContainer("trak", {Usmt()})})}),
     {"probably elementary stream"}},
};

// The row name becomes the end of the test name, so names must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VerdictTableTest, testing::ValuesIn(kVerdictCases),
                         [](const testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

TEST(PspVerdictTest, ChangesNothingInTheTree) {
  MovieFile movie;
  // This movie breaks several rules at once (brands, profile, no sound track), so the tree is
  // compared after a check that had much to report.
  ASSERT_EQ(AnalyzeBytes(movie, Concat({MakeFtyp("isom", "0000", {}), Movie({Video()})})).result, S_OK);
  const int atoms = movie.Tree.AllAtoms.LiveCount();
  // The 'ftyp' was written first in the file, so it heads the top-level list.
  const uint32_t ftypSize = movie.Tree.TopLevelAtoms->Size;
  CaptureLines([&] { (void)movie.CheckPspCompatibility(); });  // only what it changes counts here
  EXPECT_EQ(movie.Tree.AllAtoms.LiveCount(), atoms);
  EXPECT_EQ(movie.Tree.TopLevelAtoms->Size, ftypSize);
}

// A file that was not read to its end is no PSP file, even when the part
// that was read passes every rule: the rules print what they find, then the
// verdict is incompatible.
TEST(PspVerdictTest, AFailedReadIsIncompatible) {
  MovieFile movie;
  // A container declared past the end of the file: the read of its first
  // child's size fails.
  const Bytes cut = Concat({testsupport::MakePspCompatibleFile(), AtomBuilder("udta").BuildWithSize(24)});
  // The 'udta' declares 24 bytes but the file ends right after its header. The code is the HRESULT
  // form of Win32 error 38, end of file; the cast avoids comparing a signed value with an unsigned
  // literal.
  ASSERT_EQ(static_cast<uint32_t>(AnalyzeBytes(movie, cut).result), 0x80070026u);
  HRESULT result = S_OK;
  std::vector<std::string> lines =
      testsupport::WithoutPlaybackReport(CaptureLines([&] { result = movie.CheckPspCompatibility(); }));
  // No problem line precedes the verdict, a combination the table cannot express.
  EXPECT_EQ(lines, std::vector<std::string>{"This file is incompatible with PSP."});
  EXPECT_EQ(result, kPspIncompatible);

  // Here the read stops after 'ftyp', so the brand rules pass and the atoms never reached are
  // reported as not found.
  MovieFile partial;
  ASSERT_EQ(static_cast<uint32_t>(
                AnalyzeBytes(partial, Concat({PspFtyp(), AtomBuilder("udta").BuildWithSize(24)})).result),
            0x80070026u);
  lines = testsupport::WithoutPlaybackReport(CaptureLines([&] { result = partial.CheckPspCompatibility(); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"'uuid:PROF' not found", "'moov' not found",
                                             "This file is incompatible with PSP."}));
  EXPECT_EQ(result, kPspIncompatible);
}

TEST(PspVerdictTest, EmptyTreeIsIncompatible) {
  MovieFile movie;
  HRESULT result = S_OK;
  std::vector<std::string> lines =
      testsupport::WithoutPlaybackReport(CaptureLines([&] { result = movie.CheckPspCompatibility(); }));
  // With no 'moov' the check goes straight to the verdict, so no track or metadata lines appear.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Major brand != MSNV", "Minor brand != MSNV", "'uuid:PROF' not found",
                                      "'moov' not found", "This file is incompatible with PSP."}));
  EXPECT_EQ(result, kPspIncompatible);
}

}  // namespace
}  // namespace atomfixtest

#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

// Samples the file does not hold count as one problem, with their number.
TEST(VerdictSamplesTest, SamplesPastTheEndOfTheFileAreOneProblem) {
  MovieRecipe listed = TenSecondMovie();
  listed.moovFirst = true;     // the sound samples (50, 50, 100 bytes) end the file
  MovieRecipe fixed = listed;  // the same with sound samples of 50 bytes each
  // MakeStsz writes out whatever sizes it is given even with a fixed size, so the old entries have
  // to go.
  fixed.sound.sampleSizes.clear();
  fixed.sound.fixedSampleSize = 50;
  fixed.sound.fixedSampleCount = 3;
  // A sample counts as soon as one of its bytes is gone. Cutting 120 bytes removes the last sound
  // sample (100) and 20 bytes of the one before it, giving 2; with fixed samples of 50, cutting 70
  // removes one and 20 bytes of the next, again 2.
  const struct {
    const MovieRecipe* recipe;
    size_t cut;
    std::string line;  // empty: no such line
  } cases[] = {{&listed, 0, ""},
               {&listed, 1, "1 video or sound sample lies past the end of the file"},
               {&listed, 120, "2 video or sound samples lie past the end of the file"},
               {&fixed, 0, ""},
               {&fixed, 70, "2 video or sound samples lie past the end of the file"}};
  for (const auto& c : cases) {
    // The tables are built for the whole file and the cut falls in the sample data at its end, so
    // the offsets still point at the missing bytes. The recipe is passed by value and can serve
    // several rows.
    const Bytes whole = BuildMovieFile(*c.recipe);
    MovieFile movie;
    (void)AnalyzeBytes(movie, Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(c.cut)));
    const std::vector<std::string> lines = CaptureLines([&] { (void)movie.CheckPspCompatibility(); });
    const bool printed = std::find(lines.begin(), lines.end(), c.line) != lines.end();
    EXPECT_EQ(printed, !c.line.empty()) << c.cut;
    // Together with the search above, this rejects a line about missing samples with another
    // count, and such a line in the uncut files.
    for (const std::string& line : lines)
      EXPECT_EQ(line.find("past the end") != std::string::npos, line == c.line);
    // Holds for the uncut files too, since these movies have neither the MSNV brand nor a profile
    // atom.
    EXPECT_EQ(lines.back(), "This file is incompatible with PSP.");
  }
}

}  // namespace
}  // namespace atomfixtest
