/*
 * Checks the atom tree that a MovieFile holds, with atoms built in memory and no file read. Atoms
 * come from the tree's NewAtom, which also registers each one and its buffer in the tree's pools,
 * and the tests link them by hand through FirstChild and Next. An atom keeps its size and type
 * twice, in its fields and as big-endian header bytes in its buffer, so the size tests compare
 * both. The search tests then walk the hand-made links, flat or in depth.
 */
#include "atomfix/MovieFile.h"

#include <gtest/gtest.h>

#include "tests/atomfix/MovieFixture.h"

namespace atomfixtest {
namespace {

// Zero stands for "not given" in both arguments: the size becomes 8, just the header, and the type
// becomes ABCD.
TEST(MovieFileTest, NewAtomDefaultsToAnEightBytePlaceholder) {
  MovieFile movie;
  Atom* atom = movie.Tree.NewAtom(0, 0);
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(atom->Size, 8u);
  EXPECT_EQ(atom->Type, Code("ABCD"));
  EXPECT_EQ(atom->FirstChild, nullptr);
  EXPECT_EQ(atom->Next, nullptr);
  EXPECT_EQ(BufferBytes(atom, 8), (Bytes{0, 0, 0, 8, 'A', 'B', 'C', 'D'}));
}

TEST(MovieFileTest, NewAtomIsZeroFilledWithItsHeader) {
  MovieFile movie;
  Atom* atom = movie.Tree.NewAtom(Code("uuid"), 12);
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(BufferBytes(atom, 12), (Bytes{0, 0, 0, 12, 'u', 'u', 'i', 'd', 0, 0, 0, 0}));
}

TEST(MovieFileTest, AtomsAndBuffersArePooledInCreationOrder) {
  MovieFile movie;
  Atom* first = movie.Tree.NewAtom(Code("ftyp"), 0);
  Atom* second = movie.Tree.NewAtom(Code("moov"), 0);
  EXPECT_EQ(movie.Tree.AllAtoms.LiveCount(), 2);
  EXPECT_EQ(movie.Tree.AllBuffers.LiveCount(), 2);
  EXPECT_EQ(movie.Tree.AllAtoms.FirstObject(), first);
  // The pool's list runs oldest first, so the node after the first holds the second atom.
  EXPECT_EQ(movie.Tree.AllAtoms.First()->next->object, second);
  EXPECT_EQ(movie.Tree.AllBuffers.FirstObject(), first->Buffer);
}

TEST(MovieFileTest, ConstructionLeavesEverythingEmpty) {
  MovieFile movie;
  EXPECT_TRUE(movie.SourcePath.IsAbsent());
  EXPECT_EQ(movie.Tree.TopLevelAtoms, nullptr);
  EXPECT_FALSE(movie.Plan.has_value());
  EXPECT_EQ(movie.Tree.AllAtoms.LiveCount(), 0);
}

TEST(MovieFileTest, SetAtomSizeRewritesTheHeader) {
  MovieFile movie;
  Atom* atom = movie.Tree.NewAtom(Code("ftyp"), 32);
  // The field now says 20 while the buffer's first four bytes still say 32; only SetAtomSize
  // brings them together.
  atom->Size = 20;  // changed by hand, header now stale
  // Size 0 and type 0 mean keep the current values, so this call just writes the fields into the
  // header.
  EXPECT_EQ(movie.Tree.SetAtomSize(atom, 0, 0), S_OK);
  EXPECT_EQ(atom->Size, 20u);
  EXPECT_EQ(BufferBytes(atom, 8), (Bytes{0, 0, 0, 20, 'f', 't', 'y', 'p'}));

  EXPECT_EQ(movie.Tree.SetAtomSize(atom, 28, 0), S_OK);
  EXPECT_EQ(atom->Type, Code("ftyp"));
  EXPECT_EQ(BufferBytes(atom, 8), (Bytes{0, 0, 0, 0x1C, 'f', 't', 'y', 'p'}));

  // A new type with size 0 leaves the 28 (0x1C) set above.
  EXPECT_EQ(movie.Tree.SetAtomSize(atom, 0, Code("free")), S_OK);
  EXPECT_EQ(BufferBytes(atom, 8), (Bytes{0, 0, 0, 0x1C, 'f', 'r', 'e', 'e'}));
}

TEST(MovieFileTest, SetAtomSizeOnNoAtomIsAPointerError) {
  MovieFile movie;
  EXPECT_EQ(movie.Tree.SetAtomSize(nullptr, 8, 0), E_POINTER);
}

// moov { trak { hdlr } } followed by a top-level hdlr, built in code.
class FindAtomTest : public testing::Test {
 protected:
  void SetUp() override {
    moov = movie.Tree.NewAtom(Code("moov"), 0);
    trak = movie.Tree.NewAtom(Code("trak"), 0);
    innerHandler = movie.Tree.NewAtom(Code("hdlr"), 0);
    outerHandler = movie.Tree.NewAtom(Code("hdlr"), 0);
    moov->FirstChild = trak;
    trak->FirstChild = innerHandler;
    // With a hdlr both inside and after moov, the result shows which way a search went.
    moov->Next = outerHandler;
  }
  MovieFile movie;
  Atom* moov = nullptr;
  Atom* trak = nullptr;
  Atom* innerHandler = nullptr;
  Atom* outerHandler = nullptr;
};

TEST_F(FindAtomTest, FlatSearchSkipsChildren) {
  EXPECT_EQ(AtomTree::FindAtom(moov, Code("trak"), false), nullptr);
  EXPECT_EQ(AtomTree::FindAtom(moov, Code("hdlr"), false), outerHandler);
}

TEST_F(FindAtomTest, DeepMatchInAnEarlierSiblingWins) {
  // An atom's children are searched before its next sibling, so the nested hdlr is met before the
  // outer one.
  EXPECT_EQ(AtomTree::FindAtom(moov, Code("hdlr"), true), innerHandler);
}

// Starting at a track does not confine a deep search to it: a hit may belong to a later track, and
// null comes only once the later siblings are exhausted too.
TEST_F(FindAtomTest, SearchFromATrackWithoutHandlerGoesOnIntoLaterSiblings) {
  Atom* bareTrack = movie.Tree.NewAtom(Code("trak"), 0);
  Atom* laterTrack = movie.Tree.NewAtom(Code("trak"), 0);
  Atom* laterHandler = movie.Tree.NewAtom(Code("hdlr"), 0);
  bareTrack->Next = laterTrack;
  laterTrack->FirstChild = laterHandler;
  EXPECT_EQ(AtomTree::FindAtom(bareTrack, Code("hdlr"), true), laterHandler);
  EXPECT_EQ(AtomTree::FindAtom(bareTrack, Code("stbl"), true), nullptr);
}

// The tag fills bytes 8 to 11, right behind the header, so 12 is the smallest size that holds one.
// The 11-byte atom carries the same tag and comes earlier in the list, so it would be returned if
// the size were not checked.
TEST(FindUuidAtomTest, OnlyUuidAtomsOfTwelveBytesOrMoreMatchTheirTag) {
  MovieFile movie;
  Atom* tooShort = movie.Tree.NewAtom(Code("uuid"), 11);
  Atom* tagged = movie.Tree.NewAtom(Code("uuid"), 20);
  Atom* notUuid = movie.Tree.NewAtom(Code("free"), 20);
  for (Atom* atom : {tooShort, tagged, notUuid}) {
    // The tag bytes are written even where the atom is too short to hold them.
    FourCCToBytes(Code("USMT"), atom->Buffer->Data() + 8);
  }
  notUuid->Next = tooShort;
  tooShort->Next = tagged;
  EXPECT_EQ(AtomTree::FindUuidAtom(notUuid, Code("USMT")), tagged);
  EXPECT_EQ(AtomTree::FindUuidAtom(notUuid, Code("PROF")), nullptr);
}

TEST(FindUuidAtomTest, DoesNotDescend) {
  MovieFile movie;
  Atom* moov = movie.Tree.NewAtom(Code("moov"), 0);
  Atom* profile = movie.Tree.NewAtom(Code("uuid"), 12);
  FourCCToBytes(Code("PROF"), profile->Buffer->Data() + 8);
  moov->FirstChild = profile;
  EXPECT_EQ(AtomTree::FindUuidAtom(moov, Code("PROF")), nullptr);
  // To search a container, pass its first child, not the container itself.
  EXPECT_EQ(AtomTree::FindUuidAtom(moov->FirstChild, Code("PROF")), profile);
}

TEST(LastAtomTest, FollowsTheSiblingList) {
  MovieFile movie;
  // An empty list has no last atom, so null gives null.
  EXPECT_EQ(AtomTree::LastAtom(nullptr), nullptr);
  Atom* only = movie.Tree.NewAtom(0, 0);
  EXPECT_EQ(AtomTree::LastAtom(only), only);
  Atom* last = movie.Tree.NewAtom(0, 0);
  only->Next = last;
  EXPECT_EQ(AtomTree::LastAtom(only), last);
}

}  // namespace
}  // namespace atomfixtest
