#include "TimingTables.h"

#include <gtest/gtest.h>

#include "RewriteFixture.h"

namespace atomfixtest {
namespace {

Entries EntriesOf(const Atom* table) {
  Entries entries;
  for (uint32_t i = 0; i < U32At(table, 12); ++i) entries.push_back({U32At(table, 16 + 8 * i), U32At(table, 20 + 8 * i)});
  return entries;
}

AtomfixOptions RateOptions(uint32_t frmrate, uint32_t frmscale) {
  AtomfixOptions options = DefaultOptions();
  options.frmrate = frmrate;
  options.frmscale = frmscale;
  return options;
}

// A constant-rate source: the one entry gets the options' rate and counts
// every sample; composition offsets stay the same number of frames.
TEST(RetimeVideoTest, OneEntryTakesTheOptionsRate) {
  MovieFile movie;
  Atom* stts = AtomFromBytes(movie, MakeTimingTable("stts", {{4, 512}}));
  Atom* ctts = AtomFromBytes(movie, MakeTimingTable("ctts", {{1, 1024}, {1, 0}, {3, 512}}));
  const TimeScaling scaling = RetimeVideo(stts, ctts, 5, RateOptions(25, 1), 12800);
  EXPECT_EQ(EntriesOf(stts), (Entries{{5, 3600}}));
  EXPECT_EQ(EntriesOf(ctts), (Entries{{1, 7200}, {1, 0}, {3, 3600}}));
  EXPECT_EQ(scaling.multiplier, 3600u);
  EXPECT_EQ(scaling.divisor, 512u);
}

TEST(RetimeVideoTest, DefaultRateGivesTheNtscDelta) {
  MovieFile movie;
  Atom* stts = AtomFromBytes(movie, MakeTimingTable("stts", {{10, 1001}}));
  RetimeVideo(stts, nullptr, 10, DefaultOptions(), 30000);
  EXPECT_EQ(EntriesOf(stts), (Entries{{10, 3003}}));
}

// Variable frame durations keep their timing, moved to the new timescale,
// instead of a new first delta beside deltas of the old timescale.
TEST(RetimeVideoTest, SeveralEntriesKeepEverySamplesDuration) {
  MovieFile movie;
  Atom* stts = AtomFromBytes(movie, MakeTimingTable("stts", {{1, 1024}, {5, 512}, {1, 256}}));
  Atom* ctts = AtomFromBytes(movie, MakeTimingTable("ctts", {{2, 1024}}));
  const TimeScaling scaling = RetimeVideo(stts, ctts, 7, RateOptions(30000, 1001), 12800);
  EXPECT_EQ(EntriesOf(stts), (Entries{{1, 7200}, {5, 3600}, {1, 1800}}));
  EXPECT_EQ(EntriesOf(ctts), (Entries{{2, 7200}}));
  EXPECT_EQ(scaling.multiplier, 90000u);
  EXPECT_EQ(scaling.divisor, 12800u);
}

TEST(RetimeVideoTest, SignedOffsetsOfVersionOneStaySigned) {
  MovieFile movie;
  Atom* stts = AtomFromBytes(movie, MakeTimingTable("stts", {{3, 512}}));
  Atom* ctts = AtomFromBytes(movie, MakeTimingTable("ctts", {{1, 512}, {1, static_cast<uint32_t>(-512)}}, 1));
  RetimeVideo(stts, ctts, 3, RateOptions(25, 1), 12800);
  EXPECT_EQ(EntriesOf(ctts), (Entries{{1, 3600}, {1, static_cast<uint32_t>(-3600)}}));
}

TEST(RetimeSoundTest, OneEntryCountsEverySample) {
  MovieFile movie;
  Atom* stts = AtomFromBytes(movie, MakeTimingTable("stts", {{50, 1024}}));
  RetimeSound(stts, 47, 48000, 48000);
  EXPECT_EQ(EntriesOf(stts), (Entries{{47, 1024}}));
}

// AAC with a short last packet: both entries stay; a media timescale that
// differs from the source's moves the deltas with it.
TEST(RetimeSoundTest, SeveralEntriesStayAndFollowTheTimescale) {
  MovieFile movie;
  Atom* same = AtomFromBytes(movie, MakeTimingTable("stts", {{47, 1024}, {1, 896}}));
  RetimeSound(same, 48, 24000, 24000);
  EXPECT_EQ(EntriesOf(same), (Entries{{47, 1024}, {1, 896}}));
  Atom* halved = AtomFromBytes(movie, MakeTimingTable("stts", {{47, 1024}, {1, 896}}));
  const TimeScaling scaling = RetimeSound(halved, 48, 24000, 48000);
  EXPECT_EQ(EntriesOf(halved), (Entries{{47, 512}, {1, 448}}));
  EXPECT_EQ(ApplyScaling(1024, scaling), 512u);
}

TEST(MediaDurationTest, SumsEveryEntry) {
  MovieFile movie;
  EXPECT_EQ(MediaDuration(AtomFromBytes(movie, MakeTimingTable("stts", {{47, 1024}, {1, 896}}))), 49024u);
  EXPECT_EQ(MediaDuration(nullptr), 0u);
}

Atom* EditBox(MovieFile& movie, const Bytes& elst) {
  Atom* edts = movie.NewAtom(Code("edts"), 0);
  edts->FirstChild = AtomFromBytes(movie, elst);
  return edts;
}

TEST(FirstEditMediaTimeTest, SkipsEmptyEditsAndReadsBothVersions) {
  MovieFile movie;
  AtomBuilder v0("elst");
  v0.U32(0).U32(2);                          // version 0, two entries
  v0.U32(100).U32(0xFFFFFFFF).U32(0x10000);  // empty edit: a delay
  v0.U32(2000).U32(1024).U32(0x10000);
  EXPECT_EQ(FirstEditMediaTime(EditBox(movie, v0.Build())), 1024u);
  AtomBuilder v1("elst");
  v1.U32(0x01000000).U32(1);                 // version 1, one entry
  v1.U64(2000).U64(0x100000000ull).U32(0x10000);
  EXPECT_EQ(FirstEditMediaTime(EditBox(movie, v1.Build())), 0x100000000ull);
  EXPECT_EQ(FirstEditMediaTime(nullptr), 0u);
}

}  // namespace
}  // namespace atomfixtest
