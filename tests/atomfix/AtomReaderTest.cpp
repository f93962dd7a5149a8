/*
 * Feeds byte arrays and files to the atom reader and checks the printed outline, the result code
 * and the tree it builds. Table rows go through one shared test body for each table type, and the
 * tests after them look into single atoms: their sizes, buffers and places in the source. Two
 * kinds of bad ending are kept apart throughout: malformed input is refused with a closing line
 * that says why, while running into the end of the file gives a result code without a refusal.
 * Most tests use a fresh MovieFile, since a second analysis replaces the tree of the first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/ResultCodes.h"
#include "tests/atomfix/MovieFixture.h"
#include "tests/support/AtomLayout.h"

namespace atomfixtest {
namespace {

using testsupport::AtomBuilder;
using testsupport::Concat;
using testsupport::MakeAtom;
using testsupport::MakeContainer;

// The HRESULT form of the Win32 error ERROR_HANDLE_EOF (38, hex 26).
constexpr HRESULT kEndOfFile = static_cast<HRESULT>(0x80070026u);

// 24 bytes: the 8-byte header, the brand, the version and two compatible brands of 4 each. Offsets
// and file sizes in the tests below count on it.
Bytes Ftyp24() { return testsupport::MakeFtyp("isom", "0000", {"isom", "mp42"}); }
Bytes Free8() { return MakeAtom("free"); }
// An atom whose 32-bit size is 1 and whose real size follows the type.
Bytes LargeAtom(std::string_view type, uint64_t largeSize, const Bytes& content = {}) {
  // largeSize should count the 16 header bytes as well: 8 bytes of content need 24. It is written
  // as given, so a row can also declare a size that does not match the bytes.
  return AtomBuilder(type).U64(largeSize).Append(content).BuildWithSize(1);
}

// One input file and all that reading it must give. refused is separate from result because a read
// that meets the end of the file fails without being refused; lines is the complete output, so an
// extra line fails the row too.
struct ReaderCase {
  const char* name;
  Bytes file;
  HRESULT result;
  bool refused;
  std::vector<std::string> lines;
};
// Found by GoogleTest through the argument's type, so a failing row is shown by name instead of as
// a dump of its bytes.
void PrintTo(const ReaderCase& row, std::ostream* out) { *out << row.name; }

class ReaderTableTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTableTest, PrintsTheOutlineAndEndsAsExpected) {
  const ReaderCase& c = GetParam();
  MovieFile movie;
  Outcome outcome = AnalyzeBytes(movie, c.file);
  EXPECT_EQ(outcome.refused, c.refused);
  // Compared unsigned so that a mismatch does not print as a negative number.
  EXPECT_EQ(static_cast<uint32_t>(outcome.result), static_cast<uint32_t>(c.result));
  EXPECT_EQ(outcome.lines, c.lines);
}

// Each outline line has one tab for each level, starting with one at the top. In "incorrect
// length: a / b", a is the declared size and b the range it was held against: the whole file at
// the top level, the parent's content inside a container. TopLevelLongerThanFile has 24 + 26 = 50
// bytes, hence 100 / 50, and the moov of ChildLargerThanParent has 16 bytes of content, hence 100
// / 16. An atom refused for its length gets no outline line of its own.
const ReaderCase kReaderCases[] = {
    {"TwoLeaves",
     Concat({Ftyp24(), Free8()}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t65657266 = free: 8 bytes"}},
    {"NestedContainers",
     MakeContainer("moov",
                   {MakeAtom("mvhd", Bytes(100)), MakeContainer("trak", {MakeAtom("tkhd", Bytes(84))})}),
     S_OK,
     false,
     {"\t766f6f6d = moov: 216 bytes", "\t\t6468766d = mvhd: 108 bytes", "\t\t6b617274 = trak: 100 bytes",
      "\t\t\t64686b74 = tkhd: 92 bytes"}},
    {"EmptyFile", {}, S_OK, false, {}},
    {"EmptyContainerIsOneLine",
     Concat({MakeAtom("udta"), Free8()}),
     S_OK,
     false,
     {"\t61746475 = udta: 8 bytes", "\t65657266 = free: 8 bytes"}},
    {"StsdIsALeaf",
     MakeContainer("stbl", {AtomBuilder("stsd").U32(0).U32(1).Append(MakeAtom("avc1", Bytes(8))).Build()}),
     S_OK,
     false,
     {"\t6c627473 = stbl: 40 bytes", "\t\t64737473 = stsd: 32 bytes"}},
    {"TopLevelLongerThanFile",
     Concat({Ftyp24(), AtomBuilder("free").Zeros(18).BuildWithSize(100)}),
     kAtomfixMalformedInput,
     true,
     {"\t70797466 = ftyp: 24 bytes", "incorrect length: 100 / 50"}},
    {"ChildLargerThanParent",
     MakeContainer("moov", {AtomBuilder("mvhd").Zeros(8).BuildWithSize(100)}),
     kAtomfixMalformedInput,
     true,
     {"\t766f6f6d = moov: 24 bytes", "incorrect length: 100 / 16"}},
    {"NegativeSize",
     AtomBuilder("free").Zeros(8).BuildWithSize(0x80000000u),
     kAtomfixMalformedInput,
     true,
     {"incorrect length: -2147483648 / 16"}},
    {"SizeBelowTheHeader",
     Concat({AtomBuilder("free").BuildWithSize(4), Free8()}),
     kAtomfixMalformedInput,
     true,
     {"\t65657266 = free: 4 bytes", "incorrect length: 1718773093 / 16"}},
    {"ChildPastItsParentsLeftBytes",
     // moov's range is 24: the second child fits the range though only 8
     // bytes of it are left; it is read whole and moov's reading ends. The
     // top level then looks for one more atom behind the file's end.
     AtomBuilder("moov")
         .Append(MakeAtom("mvhd", Bytes(8)))
         .Append(MakeAtom("free", Bytes(8)))
         .BuildWithSize(32),
     kEndOfFile,
     false,
     {"\t766f6f6d = moov: 32 bytes", "\t\t6468766d = mvhd: 16 bytes", "\t\t65657266 = free: 16 bytes"}},
    {"LastLeafCutShort",
     Concat({Ftyp24(), AtomBuilder("free").Zeros(8).BuildWithSize(30)}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t65657266 = free: 30 bytes"}},
    {"MovieCutShortAfterACompleteChild",
     Concat({MakeAtom("free", Bytes(72)),
             AtomBuilder("moov").Append(MakeAtom("mvhd", Bytes(8))).BuildWithSize(60)}),
     kEndOfFile,
     false,
     {"\t65657266 = free: 80 bytes", "\t766f6f6d = moov: 60 bytes", "\t\t6468766d = mvhd: 16 bytes"}},
    // Fewer bytes than a header after the last atom (a line end added in
    // transfer) are noted and left out.
    {"TwoStrayBytesAfterTheLastAtom",
     Concat({Ftyp24(), Free8(), Bytes{0x0D, 0x0A}}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t65657266 = free: 8 bytes", "Ignored: 2 bytes after the last atom"}},
    {"SevenStrayBytes",
     Concat({Ftyp24(), Bytes(7, 0)}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "Ignored: 7 bytes after the last atom"}},
    {"OneStrayByte", Bytes{0x0A}, S_OK, false, {"Ignored: 1 byte after the last atom"}},
    // Behind a whole movie and its media data, bytes whose type is no valid
    // type form no atom, whatever size they seem to declare; the same bytes
    // before either, or with a valid type, are malformed.
    {"BytesOfNoAtomAfterTheMovie",
     Concat({MakeContainer("moov", {}), MakeAtom("mdat", Bytes(4)),
             Bytes{0x0D, 0x0F, 0, 0, 0, 1, 0x9C, 0xE2, 1, 2, 3, 4, 5}}),
     S_OK,
     false,
     {"\t766f6f6d = moov: 8 bytes", "\t7461646d = mdat: 12 bytes", "Ignored: 13 bytes after the last atom"}},
    {"BytesOfNoAtomWithoutMediaData",
     Concat({MakeContainer("moov", {}), Bytes{0x0D, 0x0F, 0, 0, 0, 1, 0x9C, 0xE2, 1, 2, 3, 4, 5}}),
     kAtomfixMalformedInput,
     true,
     {"\t766f6f6d = moov: 8 bytes", "incorrect length: 219086848 / 21"}},
    {"AtomOfAValidTypePastTheEndAfterTheMovie",
     Concat({MakeContainer("moov", {}), MakeAtom("mdat", Bytes(4)),
             Bytes{0x0D, 0x0F, 0, 0, 'f', 'r', 'e', 'e', 1, 2, 3, 4, 5}}),
     kAtomfixMalformedInput,
     true,
     {"\t766f6f6d = moov: 8 bytes", "\t7461646d = mdat: 12 bytes", "incorrect length: 219086848 / 33"}},
    {"FileEndsInsideAChildsSize",
     Concat({Ftyp24(), AtomBuilder("moov").U16(0).BuildWithSize(24)}),
     kEndOfFile,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t766f6f6d = moov: 24 bytes"}},
    // QuickTime user data may end its children with a 32-bit zero.
    {"ZeroClosesUserData",
     Concat({MakeAtom("udta", Concat({MakeAtom("\xA9nam", Bytes(4, 'a')), Bytes(4, 0)})), Free8()}),
     S_OK,
     false,
     {"\t61746475 = udta: 24 bytes", "\t\t6d616ea9 = \xC2\xA9nam: 12 bytes", "\t65657266 = free: 8 bytes"}},
    // Anything but the last four bytes is a size of 0, as before.
    {"ZeroBeforeTheEndOfUserData",
     MakeAtom("udta", Concat({Bytes(4, 0), MakeAtom("free")})),
     kAtomfixMalformedInput,
     true,
     {"\t61746475 = udta: 20 bytes", "incorrect length: 0 / 12"}},
    {"MediaDataLargerThanTheFile",
     Concat({Ftyp24(), AtomBuilder("mdat").Zeros(8).BuildWithSize(3000)}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t7461646d = mdat: 3000 bytes"}},
};

// Atom types are four bytes, each printable ASCII or the copyright sign
// that starts QuickTime's user-data types (printed as UTF-8).
const ReaderCase kTypeCases[] = {
    {"Letters", MakeAtom("abCD"), S_OK, false, {"\t44436261 = abCD: 8 bytes"}},
    {"Digit",
     MakeContainer("stbl", {MakeAtom("stco", Bytes(8)), MakeAtom("co64", Bytes(8))}),
     S_OK,
     false,
     {"\t6c627473 = stbl: 40 bytes", "\t\t6f637473 = stco: 16 bytes", "\t\t34366f63 = co64: 16 bytes"}},
    {"Space", MakeAtom("ab d"), S_OK, false, {"\t64206261 = ab d: 8 bytes"}},
    {"Punctuation", MakeAtom("ac-3", Bytes(4)), S_OK, false, {"\t332d6361 = ac-3: 12 bytes"}},
    {"CopyrightSign",
     MakeContainer("udta", {MakeAtom("\xA9swr", Bytes(4))}),
     S_OK,
     false,
     {"\t61746475 = udta: 20 bytes", "\t\t727773a9 = \xC2\xA9swr: 12 bytes"}},
    {"ControlByte",
     Concat({Free8(), MakeAtom("ab\x01"
                               "d")}),
     kAtomfixMalformedInput,
     true,
     {"\t65657266 = free: 8 bytes", "incorrect fourcc: 64016261"}},
    {"Delete", MakeAtom("abc\x7F"), kAtomfixMalformedInput, true, {"incorrect fourcc: 7f636261"}},
    {"ByteFF",
     MakeAtom("\xFF"
              "abc"),
     kAtomfixMalformedInput,
     true,
     {"incorrect fourcc: 636261ff"}},
    {"OtherHighByte",
     MakeAtom("\xA8"
              "abc"),
     kAtomfixMalformedInput,
     true,
     {"incorrect fourcc: 636261a8"}},
};

// Size 1: the real size is the 64 bits after the type (ISO/IEC 14496-12
// largesize). Size 0: the atom runs to the end of the file, at the top level
// only.
const ReaderCase kSizeCases[] = {
    {"LargeSizeLeaf",
     Concat({LargeAtom("free", 24, Bytes(8)), Free8()}),
     S_OK,
     false,
     {"\t65657266 = free: 24 bytes", "\t65657266 = free: 8 bytes"}},
    {"LargeSizeOfItsHeaderOnly", LargeAtom("free", 16), S_OK, false, {"\t65657266 = free: 16 bytes"}},
    {"LargeSizeMediaData",
     Concat({Ftyp24(), LargeAtom("mdat", 1040, Bytes(1024))}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t7461646d = mdat: 1040 bytes"}},
    {"LargeSizeContainer",
     LargeAtom("moov", 32, MakeAtom("mvhd", Bytes(8))),
     S_OK,
     false,
     {"\t766f6f6d = moov: 32 bytes", "\t\t6468766d = mvhd: 16 bytes"}},
    {"LargeSizeInsideAContainer",
     MakeContainer("moov", {LargeAtom("udta", 24, Free8())}),
     S_OK,
     false,
     {"\t766f6f6d = moov: 32 bytes", "\t\t61746475 = udta: 24 bytes", "\t\t\t65657266 = free: 8 bytes"}},
    {"LargeSizeBelowItsHeader",
     Concat({LargeAtom("free", 12), Free8()}),
     kAtomfixMalformedInput,
     true,
     {"incorrect length: 12 / 24"}},
    {"LargeSizePastTheFile",
     LargeAtom("free", 1000, Bytes(8)),
     kAtomfixMalformedInput,
     true,
     {"incorrect length: 1000 / 24"}},
    {"LargeSizeBeyond63Bits",
     LargeAtom("free", ~uint64_t{0}),
     kAtomfixMalformedInput,
     true,
     {"incorrect length: 18446744073709551615 / 16"}},
    {"LargeSizePastItsParent",
     MakeContainer("moov", {LargeAtom("free", 40)}),
     kAtomfixMalformedInput,
     true,
     {"\t766f6f6d = moov: 24 bytes", "incorrect length: 40 / 16"}},
    {"FileEndsInsideTheLargeSize",
     Concat({Free8(), AtomBuilder("free").U32(0).BuildWithSize(1)}),
     kEndOfFile,
     false,
     {"\t65657266 = free: 8 bytes"}},
    {"BadTypeBeforeTheLargeSize",
     LargeAtom("fr\x02"
               "e",
               16),
     kAtomfixMalformedInput,
     true,
     {"incorrect fourcc: 65027266"}},
    {"SizeZeroAtTheTopLevel",
     Concat({Ftyp24(), AtomBuilder("free").Zeros(10).BuildWithSize(0)}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t65657266 = free: 18 bytes"}},
    {"SizeZeroMediaData",
     Concat({Ftyp24(), AtomBuilder("mdat").Zeros(100).BuildWithSize(0)}),
     S_OK,
     false,
     {"\t70797466 = ftyp: 24 bytes", "\t7461646d = mdat: 108 bytes"}},
    {"SizeZeroContainerAtTheTopLevel",
     AtomBuilder("moov").Append(MakeAtom("mvhd", Bytes(8))).BuildWithSize(0),
     S_OK,
     false,
     {"\t766f6f6d = moov: 24 bytes", "\t\t6468766d = mvhd: 16 bytes"}},
    {"SizeZeroInsideAContainer",
     MakeContainer("moov", {AtomBuilder("free").Zeros(8).BuildWithSize(0)}),
     kAtomfixMalformedInput,
     true,
     {"\t766f6f6d = moov: 24 bytes", "incorrect length: 0 / 16"}},
};

// The hex number holds the first character in its lowest byte, so "abCD" prints as 44436261. The
// byte 7F is refused although it is ASCII, and A9 is the one high byte accepted; it prints as the
// two UTF-8 bytes C2 A9. Some literals are split in two because a hex escape takes in all hex
// digits that follow: "\x01d" would be one character, not two.
INSTANTIATE_TEST_SUITE_P(Types, ReaderTableTest, testing::ValuesIn(kTypeCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });
// The outline shows sizes as the source has them, 16-byte header included, so 16 is the smallest
// valid 64-bit size and 12 is refused. The type is checked before the 64-bit size is judged, as
// BadTypeBeforeTheLargeSize shows. A size of 0 becomes the bytes up to the end of the file, 8 + 10
// = 18 for the free atom, but inside a container it is malformed.
INSTANTIATE_TEST_SUITE_P(Sizes, ReaderTableTest, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// In SizeBelowTheHeader the declared 4 moves the reader on by just 4 bytes, so the letters "free"
// are read as the next size: 0x66726565 is 1718773093. In LastLeafCutShort the 30 pass because the
// file has 40 bytes, though only 16 are left for the atom. MovieCutShortAfterACompleteChild passes
// in the same way, 60 against 104, and fails when no bytes are left for a second child. The mdat
// row shows that media data may declare more than the whole file.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderTableTest, testing::ValuesIn(kReaderCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(AtomReaderTest, BuildsTheTreeInFileOrder) {
  MovieFile movie;
  const Bytes mvhd = MakeAtom("mvhd", Bytes(100, 0x11));
  // moov comes to 8 + 108 + 8 = 124 bytes, the size checked below both in the field and in the
  // buffer.
  Outcome outcome = AnalyzeBytes(movie, Concat({Ftyp24(), MakeContainer("moov", {mvhd, MakeAtom("udta")})}));
  ASSERT_EQ(outcome.result, S_OK);
  EXPECT_GT(movie.SourcePath.Length(), 0u);
  Atom* ftyp = movie.Tree.TopLevelAtoms;
  ASSERT_NE(ftyp, nullptr);
  EXPECT_EQ(ftyp->Type, Code("ftyp"));
  EXPECT_EQ(BufferBytes(ftyp, 24), Ftyp24());
  Atom* moov = ftyp->Next;
  ASSERT_NE(moov, nullptr);
  EXPECT_EQ(moov->Size, 124u);
  EXPECT_EQ(BufferBytes(moov, 8), (Bytes{0, 0, 0, 124, 'm', 'o', 'o', 'v'}));
  // Children hang on FirstChild and follow each other through Next in file order; a null Next ends
  // each list.
  ASSERT_NE(moov->FirstChild, nullptr);
  EXPECT_EQ(BufferBytes(moov->FirstChild, 108), mvhd);
  ASSERT_NE(moov->FirstChild->Next, nullptr);
  EXPECT_EQ(moov->FirstChild->Next->Type, Code("udta"));
  EXPECT_EQ(moov->FirstChild->Next->Next, nullptr);
  EXPECT_EQ(moov->Next, nullptr);
}

TEST(AtomReaderTest, KeepsOnlyTheHeaderOfMediaData) {
  MovieFile movie;
  Outcome outcome = AnalyzeBytes(movie, Concat({MakeAtom("mdat", Bytes(4096, 0xEE)), Free8()}));
  ASSERT_EQ(outcome.result, S_OK);
  Atom* mdat = movie.Tree.TopLevelAtoms;
  EXPECT_EQ(mdat->Size, 4104u);
  // Less than 16 bytes of room for an atom of 4104 shows that the media data was not read into
  // memory.
  EXPECT_LT(mdat->Buffer->Capacity(), 16u);
  EXPECT_EQ(BufferBytes(mdat, 8), (Bytes{0, 0, 0x10, 0x08, 'm', 'd', 'a', 't'}));
  // The free atom can be found only if the reader skipped all 4096 content bytes.
  ASSERT_NE(mdat->Next, nullptr);
  EXPECT_EQ(mdat->Next->Type, Code("free"));
}

// Padding, and large leaves of a type nothing reads, keep only their header
// and the place of their content in the source; the atoms the verdict and
// the rewrite read are held whatever their size.
TEST(AtomReaderTest, KeepsOnlyTheHeaderOfLeavesNothingReads) {
  // One byte over 1 MiB. At this size junk stays in the source while at 4096 bytes it is held;
  // stsz and uuid are held even at the large size.
  constexpr size_t kLarge = (1u << 20) + 1;
  const struct {
    const char* type;
    size_t content;
    bool held;
  } cases[] = {{"free", 16, false},  {"skip", 16, false},    {"wide", 0, false},     {"junk", kLarge, false},
               {"junk", 4096, true}, {"stsz", kLarge, true}, {"uuid", kLarge, true}, {"meta", 64, true}};
  for (const auto& c : cases) {
    MovieFile movie;
    const Bytes leaf = MakeAtom(c.type, Bytes(c.content, 0x3C));
    ASSERT_EQ(AnalyzeBytes(movie, Concat({Ftyp24(), leaf, Free8()})).result, S_OK) << c.type;
    const Atom* atom = movie.Tree.TopLevelAtoms->Next;
    // Size is the atom's full size in either case, so it says nothing about how much the buffer
    // holds.
    EXPECT_EQ(atom->Size, leaf.size()) << c.type;
    EXPECT_EQ(BufferBytes(atom, 8), Bytes(leaf.begin(), leaf.begin() + 8)) << c.type;
    if (c.held) {
      // A held atom must have its complete bytes in the buffer and no place in the source.
      EXPECT_FALSE(HasContentInSource(*atom)) << c.type;
      EXPECT_EQ(BufferBytes(atom, leaf.size()), leaf) << c.type;
    } else {
      // The content starts behind the 24 bytes of ftyp and the leaf's own 8-byte header. The
      // offset is set even for wide, which has no content.
      EXPECT_EQ(atom->SourceOffset, 24u + 8u) << c.type;
      EXPECT_LE(atom->Buffer->Capacity(), 16u) << c.type;
    }
    ASSERT_NE(atom->Next, nullptr) << c.type;
    EXPECT_EQ(atom->Next->Type, Code("free")) << c.type;
  }
}

TEST(AtomReaderTest, MissingBytesOfACutLeafReadAsZero) {
  MovieFile movie;
  // Declares 40 bytes but has 16. With ftyp the file is 40 bytes long, so the size still passes
  // the check against the file.
  Bytes cut = AtomBuilder("meta").Zeros(8).BuildWithSize(40);
  // Fills the content that is present with a value other than zero, so that it can be told from
  // the zeros the reader must supply.
  std::fill(cut.begin() + 8, cut.end(), 0x5A);
  Outcome outcome = AnalyzeBytes(movie, Concat({Ftyp24(), cut}));
  ASSERT_EQ(outcome.result, S_OK);
  Atom* leaf = movie.Tree.TopLevelAtoms->Next;
  EXPECT_EQ(leaf->Size, 40u);
  Bytes expected = cut;
  // Adds the 24 missing bytes as zeros.
  expected.resize(40, 0);
  EXPECT_EQ(BufferBytes(leaf, 40), expected);
}

// The tree holds an atom read with a 64-bit size with an ordinary 8-byte
// header, 8 bytes shorter: the form every reader of the tree and the writer
// expect.
TEST(AtomReaderTest, HoldsALargeSizeLeafWithAnOrdinaryHeader) {
  MovieFile movie;
  const Bytes content = {1, 2, 3, 4, 5, 6};
  // The source size 22 is 16 bytes of header and 6 of content; in the tree it becomes 8 + 6 = 14.
  ASSERT_EQ(AnalyzeBytes(movie, Concat({LargeAtom("stsd", 22, content), Free8()})).result, S_OK);
  Atom* leaf = movie.Tree.TopLevelAtoms;
  EXPECT_EQ(leaf->Size, 14u);
  EXPECT_EQ(BufferBytes(leaf, 14), Concat({Bytes{0, 0, 0, 14, 's', 't', 's', 'd'}, content}));
  ASSERT_NE(leaf->Next, nullptr);
  EXPECT_EQ(leaf->Next->Type, Code("free"));
  // The shorter header must not make the atom count as incomplete.
  EXPECT_TRUE(movie.SourceReadWhole());

  // Left in the source, its content starts behind the 16 bytes read.
  MovieFile padded;
  ASSERT_EQ(AnalyzeBytes(padded, Concat({Ftyp24(), LargeAtom("free", 40, Bytes(24, 0x77))})).result, S_OK);
  const Atom* free = padded.Tree.TopLevelAtoms->Next;
  // 40 bytes in the source less the 8 that the ordinary header saves.
  EXPECT_EQ(free->Size, 32u);
  EXPECT_EQ(free->SourceOffset, 24u + 16u);
  EXPECT_EQ(BufferBytes(free, 8), (Bytes{0, 0, 0, 32, 'f', 'r', 'e', 'e'}));
}

// The zero that closed a list of children stays in the container's size
// through the size fix-up, behind its children.
TEST(AtomReaderTest, TheZeroClosingUserDataStaysInItsSize) {
  MovieFile movie;
  // udta is 8 bytes of header, a 12-byte child and the 4 closing zeros: 24 in all.
  const Bytes udta = MakeAtom("udta", Concat({MakeAtom("\xA9nam", Bytes(4, 'a')), Bytes(4, 0)}));
  ASSERT_EQ(AnalyzeBytes(movie, MakeContainer("moov", {udta})).result, S_OK);
  Atom* user = movie.Tree.TopLevelAtoms->FirstChild;
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->ClosingBytes, 4u);
  // The container's buffer holds its header and the closing zeros next to each other; the child
  // that lies between them in the file has its own buffer.
  EXPECT_EQ(BufferBytes(user, 12), (Bytes{0, 0, 0, 24, 'u', 'd', 't', 'a', 0, 0, 0, 0}));
  (void)movie.Tree.FixUpAtomSizes(movie.Tree.TopLevelAtoms);
  // The fix-up must add ClosingBytes to the children: 8 + 12 + 4 = 24, and 32 with moov's header.
  // Without them udta would shrink to 20.
  EXPECT_EQ(user->Size, 24u);
  EXPECT_EQ(movie.Tree.TopLevelAtoms->Size, 32u);
}

TEST(AtomReaderTest, SizeZeroRunsToTheEndOfTheFile) {
  MovieFile movie;
  ASSERT_EQ(AnalyzeBytes(movie, Concat({Ftyp24(), AtomBuilder("mdat").Zeros(4000).BuildWithSize(0)})).result,
            S_OK);
  Atom* mdat = movie.Tree.TopLevelAtoms->Next;
  EXPECT_EQ(mdat->Size, 4008u);
  // The header in the buffer carries the real size, 4008 or hex 0FA8, in place of the 0 in the
  // file.
  EXPECT_EQ(BufferBytes(mdat, 8), (Bytes{0, 0, 0x0F, 0xA8, 'm', 'd', 'a', 't'}));
  EXPECT_TRUE(movie.SourceReadWhole());
}

// A file that is read without a refusal, and the reason why some atom of it is not complete.
struct WholeReadCase {
  const char* name;
  Bytes file;
  HRESULT reason;  // S_OK: read whole
};
void PrintTo(const WholeReadCase& row, std::ostream* out) { *out << row.name; }

class WholeReadTest : public testing::TestWithParam<WholeReadCase> {};

TEST_P(WholeReadTest, SaysWhetherEveryAtomWasReadWhole) {
  const WholeReadCase& c = GetParam();
  MovieFile movie;
  const Outcome outcome = AnalyzeBytes(movie, c.file);
  // A cut or overrun atom that is not refused still leaves a tree to work with, so the gap has to
  // be asked for separately.
  ASSERT_FALSE(outcome.refused);
  EXPECT_EQ(movie.SourceReadWhole(), c.reason == S_OK);
  EXPECT_EQ(static_cast<uint32_t>(movie.IncompleteReadReason()), static_cast<uint32_t>(c.reason));
}

// In LargeSizeLeafCutShort the size 40 fits the 48-byte file, but just 8 of the 24 content bytes
// are there. ChildPastItsParent has two faults, a child that overruns moov and a last leaf cut
// short; the reason reported is the overrun, malformed input, and not the end of the file. Cut
// media data counts as whole.
const WholeReadCase kWholeReadCases[] = {
    {"Whole",
     Concat({Ftyp24(), MakeContainer("moov", {MakeAtom("mvhd", Bytes(8))}), MakeAtom("mdat", Bytes(8))}),
     S_OK},
    {"LastLeafCutShort", Concat({Ftyp24(), AtomBuilder("free").Zeros(8).BuildWithSize(30)}), kEndOfFile},
    {"LargeSizeLeafCutShort", Concat({Ftyp24(), LargeAtom("free", 40, Bytes(8))}), kEndOfFile},
    // The samples of a cut 'mdat' are judged by the rewrite and the verdict,
    // which know where they lie; nothing copies the atom itself.
    {"MediaDataCutShort", Concat({Ftyp24(), AtomBuilder("mdat").Zeros(8).BuildWithSize(30)}), S_OK},
    {"MediaDataLargerThanTheFile", Concat({Ftyp24(), AtomBuilder("mdat").Zeros(8).BuildWithSize(3000)}),
     S_OK},

    // moov's second child fits moov's range but not what is left of it;
    // the top level then reads on behind it, up to a leaf cut short.
    {"ChildPastItsParent",
     Concat({AtomBuilder("moov")
                 .Append(MakeAtom("mvhd", Bytes(8)))
                 .Append(MakeAtom("free", Bytes(8)))
                 .BuildWithSize(32),
             AtomBuilder("free").Zeros(0).BuildWithSize(16)}),
     kAtomfixMalformedInput},
    {"ReadFailed", Concat({Ftyp24(), AtomBuilder("moov").U16(0).BuildWithSize(24)}), kEndOfFile},
};

INSTANTIATE_TEST_SUITE_P(Cases, WholeReadTest, testing::ValuesIn(kWholeReadCases),
                         [](const testing::TestParamInfo<WholeReadCase>& info) { return info.param.name; });

// A cut file may end the reading three ways, and no other.
bool EndedCleanly(const Outcome& outcome) {
  // The flag and the code must agree: a refusal with another code fails, and so does malformed
  // input without a refusal.
  if (outcome.refused) return outcome.result == kAtomfixMalformedInput;
  return outcome.result == S_OK || outcome.result == kEndOfFile;
}

// Wraps one leaf in the given number of containers, so the leaf lies at level levels + 1.
Bytes NestedUserData(int levels) {
  Bytes atom = MakeAtom("free");
  for (int i = 0; i < levels; ++i) atom = MakeContainer("udta", {atom});
  return atom;
}

TEST(AtomReaderTest, NestingIsLimited) {
  MovieFile deepEnough;
  Outcome accepted = AnalyzeBytes(deepEnough, NestedUserData(63));  // the leaf at level 64
  EXPECT_EQ(accepted.result, S_OK);
  // One line for each of the 63 containers and one for the leaf.
  EXPECT_EQ(accepted.lines.size(), 64u);

  MovieFile tooDeep;
  // One container more puts the leaf at level 65, the first that is refused.
  Outcome refused = AnalyzeBytes(tooDeep, NestedUserData(64));
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.result, kAtomfixMalformedInput);
  ASSERT_FALSE(refused.lines.empty());
  // The refusal comes last, after whatever part of the outline was printed.
  EXPECT_EQ(refused.lines.back(), "Too deeply nested: more than 64 levels of atoms");
}

TEST(AtomReaderTest, EveryPrefixOfAGoodFileEndsCleanly) {
  const Bytes good = testsupport::MakePspCompatibleFile();
  // Runs from the empty file to the complete one, both included, so a cut falls at each byte of
  // each header and table.
  for (size_t length = 0; length <= good.size(); ++length) {
    MovieFile movie;
    Outcome outcome = AnalyzeBytes(movie, Bytes(good.begin(), good.begin() + length));
    EXPECT_TRUE(EndedCleanly(outcome))
        << "prefix of " << length << " bytes gave " << std::hex << outcome.result;
  }
}

TEST(AtomReaderTest, EveryPrefixOfARealMovieEndsCleanly) {
  SKIP_WITHOUT_FFMPEG();
  const std::string clip = testsupport::ClipMaker::Make(
      "reader-faststart.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15", "-f", "lavfi", "-i", "sine=sample_rate=24000",
       "-t", "1", "-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"});
  // Stops here if no clip was made; an empty path would make the checks below meaningless.
  ASSERT_FALSE(clip.empty());
  // With the movie first, the prefixes cut every header and table of it.
  std::ifstream in(clip, std::ios::binary);
  const Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto moov = testsupport::FindAtomsByPath(testsupport::ReadAtomLayout(clip), "moov");
  ASSERT_EQ(moov.size(), 1u);
  // Goes 16 bytes past the end of moov, so that the header of what follows is cut as well, but
  // never past the file. Leaving out the rest saves reading the file again for each byte of media
  // data.
  const size_t movieEnd = std::min<size_t>(whole.size(), moov[0].offset + moov[0].size + 16);
  for (size_t length = 0; length <= movieEnd; ++length) {
    MovieFile movie;
    Outcome outcome = AnalyzeBytes(movie, Bytes(whole.begin(), whole.begin() + length));
    // Ends the test at the first bad prefix instead of reporting thousands of them.
    ASSERT_TRUE(EndedCleanly(outcome))
        << "prefix of " << length << " bytes gave " << std::hex << outcome.result;
  }
  MovieFile movie;
  // The uncut clip must read without any error, which the prefixes alone do not show.
  EXPECT_EQ(AnalyzeFile(movie, clip).result, S_OK);
}

// The reader says nothing itself: its findings and its refusal are values,
// printed by the outline's pass, which puts each finding in front of the
// atom it came before and the refusal last, and leaves the outline out of
// the brief stream.
TEST(AtomReaderTest, PrintsNothingAndTheOutlinePutsFindingsInPlace) {
  // Three atoms and two stray bytes, which give the reader one finding to report.
  const std::string path = WriteTempFile(
      Concat({Ftyp24(), MakeContainer("moov", {MakeAtom("mvhd", Bytes(100))}), Bytes{0x0A, 0x0A}}));
  AtomTree tree;
  SourceRead read;
  File source;
  ASSERT_EQ(source.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ), S_OK);
  // Calls the reader directly, without the analysis that prints, so any output here would be its
  // own.
  EXPECT_TRUE(CaptureLines([&] { read = ReadAtomTree(tree, source); }).empty());
  ASSERT_EQ(read.result, S_OK);
  ASSERT_EQ(read.findings.size(), 1u);
  // The position counts the atoms in front of the finding, nested ones included: ftyp, moov and
  // mvhd make 3.
  EXPECT_EQ(read.findings[0].position, 3u);

  // Put in by hand at position 1, so it must appear after ftyp. Inserting it at the front keeps
  // the findings in order of position.
  read.findings.insert(read.findings.begin(), ReadFinding{1, "before moov"});
  // The file itself is good, so the fault and its line are set by hand to see where the refusal is
  // printed.
  read.fault = ReadFault::IncorrectType;
  read.faultLine = "the refusal";
  std::ostringstream outline;
  std::ostringstream out;
  // With the same stream given twice, the outline and the brief lines interleave, which shows
  // their order.
  PrintReadOutline(out, out, tree, read);
  EXPECT_EQ(testsupport::SplitLines(out.str()),
            (std::vector<std::string>{"\t70797466 = ftyp: 24 bytes", "before moov",
                                      "\t766f6f6d = moov: 116 bytes", "\t\t6468766d = mvhd: 108 bytes",
                                      "Ignored: 2 bytes after the last atom", "the refusal"}));
  std::ostringstream brief;
  // With separate streams, the atom lines go to the first and the findings and the refusal to the
  // second.
  PrintReadOutline(outline, brief, tree, read);
  EXPECT_EQ(testsupport::SplitLines(brief.str()),
            (std::vector<std::string>{"before moov", "Ignored: 2 bytes after the last atom", "the refusal"}));
}

TEST(AtomReaderTest, AnalyzeStartsAFreshTree) {
  MovieFile movie;
  ASSERT_EQ(AnalyzeBytes(movie, Concat({Ftyp24(), Free8()})).result, S_OK);
  ASSERT_EQ(AnalyzeBytes(movie, Free8()).result, S_OK);
  // One live atom and one live buffer show that the second analysis released the two of the first
  // tree and did not add to them.
  EXPECT_EQ(movie.Tree.AllAtoms.LiveCount(), 1);
  EXPECT_EQ(movie.Tree.AllBuffers.LiveCount(), 1);
  EXPECT_EQ(movie.Tree.TopLevelAtoms->Type, Code("free"));
  EXPECT_EQ(movie.Tree.TopLevelAtoms->Next, nullptr);
}

TEST(AtomReaderTest, RefusesSourcesOfTwoGigabytesOrMore) {
  // Sparse files: no disk space is used.
  for (uint64_t size : {uint64_t{0x80000000}, uint64_t{0x100000018}}) {
    const std::string path = WriteTempFile(Ftyp24());
    std::filesystem::resize_file(path, size);
    MovieFile movie;
    Outcome outcome = AnalyzeFile(movie, path);
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.result, kAtomfixMalformedInput);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"File too large: 2 GiB or more"});
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace atomfixtest
