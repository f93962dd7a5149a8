/*
 * Checks the readers of the sample tables and the edit list against small atoms built in memory. A
 * parameterized suite covers Open alone, mostly by patching the count of a well-formed atom, and
 * the tests after it read values back from tables that opened. Those values are picked at the
 * edges of 32 bits, so a sum, offset or sign handled in too narrow a type gives a different
 * number. In those tests Open is asserted before an accessor is called.
 */
#include "atomfix/tables/SampleTables.h"

#include <gtest/gtest.h>

#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

// Overwrites four bytes in big-endian order and returns the changed copy; the caller's table stays
// as it was. The offset counts from the atom's start, header included: 12 is the count after size,
// type and version, 16 the count of 'stsz', which has a size field before it, and 4 the type.
// Nothing checks the range, so offset + 4 must not pass the end.
Bytes WithU32(Bytes table, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) table[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return table;
}

// Open refuses every table whose count announces more entries than the atom
// holds, and one too short for its header; it accepts the tables as built.
struct OpenCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  Bytes atom;
  bool opens;
};
// GoogleTest finds this by argument lookup, which needs it in OpenCase's namespace; a failure then
// shows the row's name instead of a dump of its bytes.
void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

// Picks the reader by the atom's own type, so a row needs no reader of its own. Types not listed
// fall through to the edit list: a new kind of table needs its line here, or its rows test the
// wrong reader.
bool OpenAny(const Atom* atom) {
  const std::string type = FourCCText(atom->Type);
  if (type == "stsz") return SampleSizeTable().Open(atom);
  if (type == "stco" || type == "co64") return ChunkOffsetTable().Open(atom);
  if (type == "stsc") return SampleToChunkTable().Open(atom);
  if (type == "stts") return TimeToSampleTable().Open(atom);
  if (type == "ctts") return CompositionOffsetTable().Open(atom);
  return EditListTable().Open(atom);
}

class SampleTableOpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(SampleTableOpenTest, OpensOnlyWhatTheAtomHolds) {
  MovieFile movie;
  EXPECT_EQ(OpenAny(AtomFromBytes(movie, GetParam().atom)), GetParam().opens);
}

// One 12-byte entry is written whatever the count says, so ElstV0(2) announces an entry that is
// not there. The media time 0xFFFFFFFF is -1, an empty edit, and 0x10000 is rate 1.0.
Bytes ElstV0(uint32_t count) {
  AtomBuilder elst("elst");
  elst.U32(0).U32(count).U32(100).U32(0xFFFFFFFF).U32(0x10000);
  return elst.Build();
}

// StscHugeCount aims at a wrapped product: 0x80000001 entries of 12 bytes are 0x60000000C, which
// in 32 bits is 12, exactly the one entry present. StszFixedNeedsNoList has a million samples and
// no list, so its count must not be held against the atom's size. StszWithoutCount ends after the
// size field, and ElstWithoutCount inside version and flags.
INSTANTIATE_TEST_SUITE_P(
    Tables, SampleTableOpenTest,
    testing::Values(OpenCase{"Stco", MakeStco({1, 2}), true},
                    OpenCase{"StcoCountTooLarge", WithU32(MakeStco({1, 2}), 12, 3), false},
                    OpenCase{"Co64", MakeCo64({1, 2}), true},
                    // Read as 64-bit entries, two 32-bit offsets are one entry short.
                    OpenCase{"Co64CountTooLarge", WithU32(MakeStco({1, 2}), 4, MakeFourCC("co64")), false},
                    OpenCase{"StszListed", MakeStsz({1, 2}), true},
                    OpenCase{"StszCountTooLarge", WithU32(MakeStsz({1, 2}), 16, 3), false},
                    OpenCase{"StszFixedNeedsNoList", MakeStsz({}, 100, 1000000), true},
                    OpenCase{"StszWithoutCount", MakeAtom("stsz", Bytes(8, 0)), false},
                    OpenCase{"Stsc", MakeStsc({{1, 2}, {3, 1}}), true},
                    OpenCase{"StscHugeCount", WithU32(MakeStsc({{1, 2}}), 12, 0x80000001), false},
                    OpenCase{"Stts", MakeTimingTable("stts", {{3, 10}}), true},
                    OpenCase{"SttsCountTooLarge", WithU32(MakeTimingTable("stts", {{3, 10}}), 12, 2), false},
                    OpenCase{"CttsCountTooLarge", WithU32(MakeTimingTable("ctts", {{3, 10}}), 12, 2), false},
                    OpenCase{"ElstV0", ElstV0(1), true}, OpenCase{"ElstCountTooLarge", ElstV0(2), false},
                    OpenCase{"ElstWithoutCount", MakeAtom("elst", Bytes(3, 0)), false}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST(SampleSizeTableTest, SumsInSixtyFourBits) {
  MovieFile movie;
  SampleSizeTable listed;
  ASSERT_TRUE(listed.Open(AtomFromBytes(movie, MakeStsz({0xFFFFFFF0u, 0x20, 7}))));
  // 0xFFFFFFF0 + 0x20 + 7; a 32-bit sum would wrap to 0x17.
  EXPECT_EQ(listed.TotalBytes(), 0x100000017ull);
  EXPECT_EQ(listed.SizeOf(2), 7u);
  SampleSizeTable fixed;
  ASSERT_TRUE(fixed.Open(AtomFromBytes(movie, MakeStsz({}, 0x10000, 0x10001))));
  // 0x10000 bytes times 0x10001 samples; in 32 bits the product would be 0x10000. With one fixed
  // size there is no list to index, so SizeOf gives that size.
  EXPECT_EQ(fixed.TotalBytes(), 0x100010000ull);
  EXPECT_EQ(fixed.SizeOf(5), 0x10000u);
}

TEST(ChunkOffsetTableTest, ReadsBothWidths) {
  MovieFile movie;
  ChunkOffsetTable narrow;
  ASSERT_TRUE(narrow.Open(AtomFromBytes(movie, MakeStco({7, 0xFFFFFFFF}))));
  // The largest 32-bit offset must widen without a sign, or it would come back as all ones in 64
  // bits.
  EXPECT_EQ(narrow.OffsetOf(1), 0xFFFFFFFFull);
  ChunkOffsetTable wide;
  ASSERT_TRUE(wide.Open(AtomFromBytes(movie, MakeCo64({7, 0x123456789ull}))));
  EXPECT_EQ(wide.Count(), 2u);
  EXPECT_EQ(wide.OffsetOf(1), 0x123456789ull);
}

TEST(TimeToSampleTableTest, TotalsOverEveryEntry) {
  MovieFile movie;
  TimeToSampleTable stts;
  ASSERT_TRUE(
      stts.Open(AtomFromBytes(movie, MakeTimingTable("stts", {{47, 1024}, {1, 896}, {0x80000000u, 4}}))));
  // 47 + 1 samples, then 0x80000000 more. The duration is 47 x 1024 + 896 = 49024, plus 0x80000000
  // x 4, which alone exceeds 32 bits.
  EXPECT_EQ(stts.TotalSamples(), 48ull + 0x80000000ull);
  EXPECT_EQ(stts.TotalDuration(), 49024ull + 0x200000000ull);
}

// QuickTime writes negative offsets into version 0: they read signed too.
TEST(CompositionOffsetTableTest, OffsetsAreSignedInBothVersions) {
  MovieFile movie;
  for (uint8_t version : {0, 1}) {
    CompositionOffsetTable ctts;
    ASSERT_TRUE(ctts.Open(
        AtomFromBytes(movie, MakeTimingTable("ctts", {{1, static_cast<uint32_t>(-40)}, {2, 80}}, version))));
    EXPECT_EQ(ctts.Version(), version);
    EXPECT_EQ(ctts.Offset(0), -40);
    EXPECT_EQ(ctts.Offset(1), 80);
    EXPECT_EQ(ctts.SampleCount(1), 2u);
  }
}

TEST(EditListTableTest, ReadsEmptyEditsInBothVersions) {
  MovieFile movie;
  EditListTable v0;
  ASSERT_TRUE(v0.Open(AtomFromBytes(movie, ElstV0(1))));
  EXPECT_EQ(v0.SegmentDuration(0), 100u);
  EXPECT_EQ(v0.MediaTime(0), -1);
  AtomBuilder builder("elst");
  // The top byte is the version, here 1: durations and media times take 64 bits, and an entry 20
  // bytes instead of 12.
  builder.U32(0x01000000).U32(2);
  builder.U64(0x100000000ull).U64(~0ull).U32(0x10000);
  builder.U64(2000).U64(0x100000000ull).U32(0x10000);
  EditListTable v1;
  ASSERT_TRUE(v1.Open(AtomFromBytes(movie, builder.Build())));
  EXPECT_EQ(v1.SegmentDuration(0), 0x100000000ull);
  // Here -1 is stored in 64 bits, in version 0 in 32. Both must read the same, so the narrow one
  // has to be sign-extended.
  EXPECT_EQ(v1.MediaTime(0), -1);
  EXPECT_EQ(v1.MediaTime(1), 0x100000000ll);
}

}  // namespace
}  // namespace atomfixtest
