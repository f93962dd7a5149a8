/*
 * Compares, byte for byte, the profile, title and track metadata atoms that the three Build
 * functions write with layouts spelled out here field by field. The Expected functions make the
 * reference bytes; a test puts a new or old atom into a MovieFile's tree, runs one builder and
 * compares the whole atom. Two cases matter for the title and the track metadata: no such atom
 * yet, where one is added to the children, and an existing one, which must be refilled without
 * losing its place among its siblings.
 */
#include <gtest/gtest.h>

#include "atomfix/rewrite/PspMetadataAtoms.h"
#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

// Follows the four letters after the "uuid" header. 8 bytes of header, 4 letters and these 12
// bytes put the first content field at offset 24, where the offset notes below begin.
const Bytes kUuidTail = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

// Takes the length from the atom's own Size, so a wrong Size fails the comparison even when the
// leading bytes are right.
Bytes AllBytes(const Atom* atom) { return BufferBytes(atom, atom->Size); }

// The sizes add up to the offsets: 32 + 20 = 52 for APRF, 52 + 44 = 96 for VPRF, 96 + 52 = 148 for
// the end. Just the two flag words vary; the other values follow from the default options and the
// arguments in ProfileAtomTest::Build.
Bytes ExpectedProfile(uint32_t audioFlags, uint32_t videoFlags) {
  AtomBuilder prof("uuid");
  prof.FourCC("PROF").Append(kUuidTail);
  prof.U32(0);                            // 24
  prof.U32(3);                            // 28: three boxes
  prof.U32(20).FourCC("FPRF").Zeros(12);  // 32
  prof.U32(44).FourCC("APRF");            // 52
  prof.U32(0);                            // 60
  prof.U32(2);                            // 64: sound track ID
  prof.FourCC("mp4a");                    // 68
  prof.U32(0x0000020F);                   // 72
  prof.U32(audioFlags);                   // 76: avbr
  prof.U32(0).U32(0);                     // 80, 84: akbit, amaxkbit
  prof.U32(24000);                        // 88: sampling
  prof.U32(2);                            // 92: channels
  prof.U32(52).FourCC("VPRF");            // 96
  prof.U32(0);                            // 104
  prof.U32(1);                            // 108: video track ID
  prof.FourCC("mp4v");                    // 112
  prof.U32(0x00000103);                   // 116
  prof.U32(videoFlags);                   // 120: vvbr, interlace
  prof.U32(0).U32(0);                     // 124, 128: vkbit, vmaxkbit
  // 30000 * 65536 / 1001 is 1964115.88; the fraction is cut off, not rounded.
  prof.U32(1964115).U32(1964115);         // 132, 136: 30000/1001 in 16.16
  prof.U16(320).U16(240);                 // 140, 142: width, height
  prof.U16(1).U16(1);                     // 144, 146: aspvert, asphori
  return prof.Build();
}

class ProfileAtomTest : public testing::Test {
 protected:
  void SetUp() override { movie.Options = DefaultOptions(); }
  // The video track's new ID 1, the sound track's 2.
  HRESULT Build(Atom* prof) {
    // Reads the frame rate from movie.Options at the time of the call, so a test changes its
    // options before it calls Build.
    const VideoProfile video{MakeFourCC("mp4v"), 0x00000103,
                             FixedPointFrameRate(movie.Options.frmrate, movie.Options.frmscale)};
    return BuildProfileAtom(movie.Tree, prof, movie.Options, video, 1, 2);
  }
  MovieFile movie;
};

TEST_F(ProfileAtomTest, DefaultsFillEveryField) {
  Atom* prof = AtomFromBytes(movie, testsupport::MakeUuid("PROF"));
  ASSERT_EQ(Build(prof), S_OK);
  EXPECT_EQ(prof->Size, 148u);
  EXPECT_EQ(AllBytes(prof), ExpectedProfile(0, 0));
}

TEST_F(ProfileAtomTest, FlagsSetTheirBits) {
  movie.Options.vvbr = 1;
  movie.Options.interlace = 1;
  movie.Options.avbr = 1;
  Atom* prof = AtomFromBytes(movie, testsupport::MakeUuid("PROF"));
  ASSERT_EQ(Build(prof), S_OK);
  // avbr gives the 2 in the audio word. vvbr and interlace are set together and give 0x0A, that is
  // 8 + 2, so this test doesn't tell which option owns which bit.
  EXPECT_EQ(AllBytes(prof), ExpectedProfile(2, 0x0A));
}

TEST_F(ProfileAtomTest, ReplacesALargerAtomWhole) {
  Atom* prof = AtomFromBytes(movie, testsupport::MakeUuid("PROF", 300));
  // Fills the 300 content bytes behind the 24-byte head with a value the profile doesn't expect
  // there, so stale bytes left in a reused buffer show up.
  std::memset(prof->Buffer->Data() + 24, 0xEE, 300);
  ASSERT_EQ(Build(prof), S_OK);
  EXPECT_EQ(AllBytes(prof), ExpectedProfile(0, 0));
}

TEST_F(ProfileAtomTest, NullAtomIsRefused) { EXPECT_EQ(Build(nullptr), E_POINTER); }

// 44 bytes stand before the text and 2 end it, hence 46 + 2 per unit. For "clip01" the atom has 58
// bytes, the inner box 34 and the entry 24; an empty title still has its terminator and takes 46.
Bytes ExpectedTitle(const std::vector<uint16_t>& units) {
  const uint32_t size = 46 + 2 * static_cast<uint32_t>(units.size());
  AtomBuilder usmt("uuid");
  usmt.FourCC("USMT").Append(kUuidTail);
  usmt.U32(size - 24).FourCC("MTDT");          // 24: inner box
  usmt.U16(1);                                 // 32: one entry
  usmt.U16(static_cast<uint16_t>(size - 34));  // 34: entry size
  usmt.U32(1);                                 // 36: entry type
  // Three letters of five bits, each counted from 'a' = 1: j = 10, p = 16, n = 14, and 10 * 1024 +
  // 16 * 32 + 14 = 0x2A0E.
  usmt.U16(0x2A0E);                            // 40: language jpn
  usmt.U16(1);                                 // 42
  for (uint16_t unit : units) usmt.U16(unit);
  usmt.U16(0);  // terminator
  return usmt.Build();
}

// The name also becomes part of the test's name, so it must be unique and made of letters and
// digits. The units leave out the terminator, which ExpectedTitle adds.
struct TitleCase {
  const char* name;
  const char* sourcePath;
  std::vector<uint16_t> units;
};
void PrintTo(const TitleCase& row, std::ostream* out) { *out << row.name; }

class TitleAtomTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleAtomTest, TitleIsTheSourceFileNameInUtf16) {
#ifdef _WIN32
  // Both cases spell the name in UTF-8, which is the ANSI code page on POSIX only.
  if (GetParam().name == std::string("Utf8") || GetParam().name == std::string("InvalidUtf8"))
    GTEST_SKIP() << "the ANSI code page is UTF-8 on POSIX only";
#endif
  MovieFile movie;
  movie.SourcePath.Assign(GetParam().sourcePath);
  Atom* moov = movie.Tree.NewAtom(Code("moov"), 0);
  moov->FirstChild = AtomFromBytes(movie, MakeMvhd(600, 6000));
  ASSERT_EQ(BuildTitleAtom(movie.Tree, moov, movie.SourcePath), S_OK);
  EXPECT_EQ(ChildTypes(moov), (std::vector<std::string>{"mvhd", "uuid"}));
  EXPECT_EQ(AllBytes(moov->FirstChild->Next), ExpectedTitle(GetParam().units));
}

// For the surrogate pair, 0x1D11E - 0x10000 = 0xD11E; its upper ten bits 0x34 give 0xD834, its
// lower ten 0x11E give 0xDD1E.
INSTANTIATE_TEST_SUITE_P(
    Names, TitleAtomTest,
    testing::Values(TitleCase{"Ascii", "/videos/clip01.mp4", {'c', 'l', 'i', 'p', '0', '1'}},
                    // "é" is one unit; "𝄞" (U+1D11E) a surrogate pair.
                    TitleCase{"Utf8", "/v/\xC3\xA9\xF0\x9D\x84\x9E.mp4", {0x00E9, 0xD834, 0xDD1E}},
                    TitleCase{"EmptyName", "/videos/.mp4", {}},
                    // Not valid text in the code page: no conversion, so the empty title.
                    TitleCase{"InvalidUtf8", "/v/\xFF\xFE.mp4", {}},
                    TitleCase{"NoExtension", "clip", {'c', 'l', 'i', 'p'}}),
    [](const testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

TEST(TitleAtomTest, RefillsAnExistingTitleInPlace) {
  MovieFile movie;
  movie.SourcePath.Assign("ab.mp4");
  Atom* moov = movie.Tree.NewAtom(Code("moov"), 0);
  // The old title stands first with more bytes than the new one needs (64 against 50). A builder
  // that made a new atom or moved it behind 'mvhd' would fail the pointer check.
  Atom* old = AtomFromBytes(movie, testsupport::MakeUuid("USMT", 40));
  moov->FirstChild = old;
  old->Next = AtomFromBytes(movie, MakeMvhd(600, 6000));
  ASSERT_EQ(BuildTitleAtom(movie.Tree, moov, movie.SourcePath), S_OK);
  EXPECT_EQ(moov->FirstChild, old);
  EXPECT_EQ(AllBytes(old), ExpectedTitle({'a', 'b'}));
}

// With no sibling to link behind, the builder has to set the parent's FirstChild itself.
TEST(TitleAtomTest, BecomesTheOnlyChildOfAnEmptyMoov) {
  MovieFile movie;
  movie.SourcePath.Assign("a.mp4");
  Atom* moov = movie.Tree.NewAtom(Code("moov"), 0);
  ASSERT_EQ(BuildTitleAtom(movie.Tree, moov, movie.SourcePath), S_OK);
  EXPECT_EQ(ChildTypes(moov), (std::vector<std::string>{"uuid"}));
}

Bytes ExpectedTrackMetadata() {
  AtomBuilder usmt("uuid");
  usmt.FourCC("USMT").Append(kUuidTail);
  usmt.U32(28).FourCC("MTDT");  // 24: inner box
  usmt.U16(1);                  // 32: one entry
  usmt.U16(18);                 // 34: entry size
  usmt.U32(10);                 // 36: entry type
  // Packed like the title's language: u = 21, n = 14, d = 4 give 21 * 1024 + 14 * 32 + 4 = 0x55C4.
  usmt.U16(0x55C4);             // 40: language und
  usmt.U16(0);                  // 42
  usmt.U32(1);                  // 44
  usmt.U32(0);                  // 48
  return usmt.Build();
}

TEST(TrackMetadataAtomTest, AppendedAsTheLastChild) {
  MovieFile movie;
  Atom* trak = movie.Tree.NewAtom(Code("trak"), 0);
  trak->FirstChild = AtomFromBytes(movie, MakeTkhd(1, 100));
  ASSERT_EQ(BuildTrackMetadataAtom(movie.Tree, trak), S_OK);
  EXPECT_EQ(ChildTypes(trak), (std::vector<std::string>{"tkhd", "uuid"}));
  EXPECT_EQ(AllBytes(trak->FirstChild->Next), ExpectedTrackMetadata());
}

TEST(TrackMetadataAtomTest, ReplacesOtherContentAtTheSamePlace) {
  MovieFile movie;
  Atom* trak = movie.Tree.NewAtom(Code("trak"), 0);
  // 7 content bytes make the old atom 31 bytes long, so it must grow to 52 while staying the same
  // node.
  Atom* old = AtomFromBytes(movie, testsupport::MakeUuid("USMT", 7));
  trak->FirstChild = old;
  old->Next = AtomFromBytes(movie, MakeTkhd(1, 100));
  ASSERT_EQ(BuildTrackMetadataAtom(movie.Tree, trak), S_OK);
  EXPECT_EQ(trak->FirstChild, old);
  EXPECT_EQ(AllBytes(old), ExpectedTrackMetadata());
}

// Unlike the title in an empty 'moov', a track without children is refused, and nothing may be
// attached to it.
TEST(TrackMetadataAtomTest, TrackWithoutChildrenFails) {
  MovieFile movie;
  Atom* trak = movie.Tree.NewAtom(Code("trak"), 0);
  EXPECT_EQ(BuildTrackMetadataAtom(movie.Tree, trak), E_FAIL);
  EXPECT_EQ(trak->FirstChild, nullptr);
}

}  // namespace
}  // namespace atomfixtest
