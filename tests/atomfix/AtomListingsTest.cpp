/*
 * Checks how AtomTree recomputes container sizes and how its two listings print a tree. The atoms
 * are linked by hand, siblings through Next and children through FirstChild, and the printed text
 * is captured and compared line by line. Container sizes are right only after FixUpAtomSizes, so
 * the tests that expect them call it first.
 */
#include <gtest/gtest.h>

#include "tests/atomfix/MovieFixture.h"

namespace atomfixtest {
namespace {

// ftyp (24), moov { mvhd (108), trak { tkhd (92) } }, built in code with
// stale container sizes, as the rewrite leaves them.
class ListingTest : public testing::Test {
 protected:
  void SetUp() override {
    ftyp = movie.Tree.NewAtom(Code("ftyp"), 24);
    moov = movie.Tree.NewAtom(Code("moov"), 0);
    mvhd = movie.Tree.NewAtom(Code("mvhd"), 108);
    trak = movie.Tree.NewAtom(Code("trak"), 0);
    tkhd = movie.Tree.NewAtom(Code("tkhd"), 92);
    ftyp->Next = moov;
    moov->FirstChild = mvhd;
    mvhd->Next = trak;
    trak->FirstChild = tkhd;
  }
  MovieFile movie;
  Atom* ftyp = nullptr;
  Atom* moov = nullptr;
  Atom* mvhd = nullptr;
  Atom* trak = nullptr;
  Atom* tkhd = nullptr;
};

// The fix-up is silent; the listing prints the sizes it left.
TEST_F(ListingTest, FixUpPrintsNothingAndTheListingIsPostOrder) {
  // The fix-up returns the size of the whole list: trak is 8 + 92 = 100, moov 8 + 108 + 100 = 216,
  // and ftyp's 24 make it 240.
  EXPECT_TRUE(CaptureLines([&] { EXPECT_EQ(movie.Tree.FixUpAtomSizes(ftyp), 240u); }).empty());
  std::vector<std::string> lines = CaptureLines([&] { AtomTree::ListAtomSizes(std::cout, ftyp); });
  // Here a container is printed after its children and with their sum, without its own 8-byte
  // header: 92 for trak and 108 + 100 = 208 for moov. The total does count the headers. The hex
  // number is the type with its first character in the lowest byte.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "70797466 = ftyp // Size: 24 bytes.",
                       "\t6468766d = mvhd // Size: 108 bytes.",
                       "\t\t64686b74 = tkhd // Size: 92 bytes.",
                       "\t6b617274 = trak // Size: 92 bytes.",
                       "766f6f6d = moov // Size: 208 bytes.",
                       "Total Size: 240 bytes.",
                   }));
  EXPECT_EQ(trak->Size, 100u);
  EXPECT_EQ(moov->Size, 216u);
  // The fix-up must renew the big-endian size in the atom's buffer as well as the Size field.
  EXPECT_EQ(BufferBytes(trak, 8), (Bytes{0, 0, 0, 100, 't', 'r', 'a', 'k'}));
  EXPECT_EQ(BufferBytes(moov, 8), (Bytes{0, 0, 0, 216, 'm', 'o', 'o', 'v'}));
}

TEST_F(ListingTest, DumpAtomsIsPreOrderAndChangesNothing) {
  (void)movie.Tree.FixUpAtomSizes(ftyp);
  std::vector<std::string> lines = CaptureLines([&] { AtomTree::DumpAtoms(std::cout, ftyp, 0); });
  // Unlike the listing above, this one prints the container first and its full size, header
  // included.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "70797466 = ftyp // Size: 24 bytes.",
                       "766f6f6d = moov // Size: 216 bytes.",
                       "\t6468766d = mvhd // Size: 108 bytes.",
                       "\t6b617274 = trak // Size: 100 bytes.",
                       "\t\t64686b74 = tkhd // Size: 92 bytes.",
                   }));
  EXPECT_EQ(moov->Size, 216u);
}

TEST_F(ListingTest, ContainersFollowAddedAndRemovedChildren) {
  (void)movie.Tree.FixUpAtomSizes(ftyp);
  Atom* removed = movie.Tree.NewAtom(Code("free"), 30);
  tkhd->Next = removed;
  (void)movie.Tree.FixUpAtomSizes(ftyp);
  // The 30 bytes added inside trak pass up through it to moov: 216 + 30 = 246.
  ASSERT_EQ(moov->Size, 246u);

  tkhd->Next = nullptr;
  trak->Next = movie.Tree.NewAtom(Code("uuid"), 20);
  // With the 30 bytes unlinked and 20 added beside trak, trak is back at 100, moov is 216 + 20 =
  // 236 and the list 24 + 236 = 260. Sizes are thus computed anew, not only increased.
  EXPECT_EQ(movie.Tree.FixUpAtomSizes(ftyp), 260u);
  EXPECT_EQ(trak->Size, 100u);
  EXPECT_EQ(moov->Size, 236u);
}

TEST(ListingEdgeTest, EmptyListPrintsOnlyTheTotal) {
  MovieFile movie;
  EXPECT_EQ(CaptureLines([&] { AtomTree::ListAtomSizes(std::cout, nullptr); }),
            std::vector<std::string>{"Total Size: 0 bytes."});
}

// A control byte prints as it is; the copyright sign as the UTF-8 character.
TEST(ListingEdgeTest, ChildlessContainerKeepsItsSizeAndOddTypesPrintAsTheyAre) {
  MovieFile movie;
  Atom* udta = movie.Tree.NewAtom(Code("udta"), 0);
  Atom* odd = movie.Tree.NewAtom(0, 12);
  // Sets the odd type; the listing below still shows the 12 bytes given to NewAtom.
  ASSERT_EQ(movie.Tree.SetAtomSize(odd, 0, MakeFourCC("\x01\xA9xy")), S_OK);
  udta->Next = odd;
  (void)movie.Tree.FixUpAtomSizes(udta);
  std::vector<std::string> lines = CaptureLines([&] { AtomTree::ListAtomSizes(std::cout, udta); });
  // A container without children shows its own 8 bytes, header included, where one with children
  // shows their sum.
  EXPECT_EQ(lines, (std::vector<std::string>{"61746475 = udta // Size: 8 bytes.",
                                             "7978a901 = \x01\xC2\xA9xy // Size: 12 bytes.",
                                             "Total Size: 20 bytes."}));
}

TEST(ListingEdgeTest, LeavesTheStreamInDecimal) {
  MovieFile movie;
  Atom* atom = movie.Tree.NewAtom(Code("free"), 0);
  std::vector<std::string> lines = CaptureLines([&] {
    // Starts in hexadecimal, so 255 would print as ff if the dump merely restored the format it
    // found.
    std::cout << std::hex;
    AtomTree::DumpAtoms(std::cout, atom, 0);
    std::cout << 255 << std::endl;
  });
  EXPECT_EQ(lines.back(), "255");
}

}  // namespace
}  // namespace atomfixtest
