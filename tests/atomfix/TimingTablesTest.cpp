/*
 * Tests how a track's timing is carried over to new timescales. Rows of a table are turned into
 * atoms, opened as track tables and passed to RetimeVideo or RetimeSound; the sample durations,
 * composition offsets, edits and totals that come back are compared with worked numbers. In those
 * numbers the movie and its video media run at 90000 ticks a second, sound media at the sampling
 * option. Separate tests cover MapTime, whose nearest-tick rounding the numbers follow, and the
 * length of an hour of sound.
 */
#include "atomfix/rewrite/TimingTables.h"

#include <gtest/gtest.h>

#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

using Edits = std::vector<std::pair<uint32_t, int32_t>>;  // segment duration, media time

// frmrate over frmscale is the frame rate: 25 over 1 makes a frame 90000 / 25 = 3600 ticks.
// sampling is the new media timescale of sound, so video rows leave it at its default.
AtomfixOptions Options(uint32_t frmrate, uint32_t frmscale, uint32_t sampling = 24000) {
  AtomfixOptions options = DefaultOptions();
  options.frmrate = frmrate;
  options.frmscale = frmscale;
  options.sampling = sampling;
  return options;
}

// Rows are filled by position, so moving a field here means reordering the whole list below.
// Neighbours of one type, such as mediaTimescale and sampleCount, would swap without a compile
// error.
struct RetimeCase {
  const char* name;
  bool video;
  uint32_t mediaTimescale;  // of the source
  // May disagree with the total of stts; a table of one entry then follows this count. 5 samples
  // against 4 give {5, 3600}, and 47 against 50 give {47, 1024}.
  uint32_t sampleCount;     // in 'stsz'
  // Pairs of sample count and duration in source ticks. For video, a single pair takes its new
  // duration from the options' frame rate, while several pairs are scaled one by one: 1024 x 90000
  // / 12800 = 7200.
  Entries stts;
  Entries ctts;  // empty: no 'ctts'
  // Compared with the result even when ctts is empty, so those rows hold 0.
  uint8_t cttsVersion;
  Edits elst;  // empty: no 'elst'; the movie timescale is 600
  AtomfixOptions options;
  // The new timing.
  Entries newStts;
  // Offsets in new media ticks. At a constant video rate they keep their number of frames: 1024 /
  // 512 = 2 frames, which makes 2 x 3600 = 7200.
  Entries newCtts;
  // Durations count movie ticks, media times count new media ticks. An edit that shows media lasts
  // as long as the media after its start, whatever the source segment says: SoundHalvedTimescale
  // expects (24512 - 1024) x 90000 / 24000 = 88080, although its segment of 1000 / 600 s would be
  // 150000.
  std::vector<EditEntry> newEdits;
  // Decoded length in new media ticks, which leaves out composition offsets. The first row has 5 x
  // 3600 = 18000, but its edit lasts 21600: the last frame is decoded at 14400, shown at 18000 and
  // ends 3600 later.
  uint64_t mediaDuration;
  // True where the new length has fewer ticks than samples, so that borrowing cannot help. In
  // SoundPcmLosesTicks the sample ends 0.5, 1, 1.5 and 2 round to 1, 1, 2 and 2, which is two
  // ticks for four samples.
  bool zeroDuration;
};
// GoogleTest finds this by its name and argument type; without it a failing row would be printed
// as raw bytes.
void PrintTo(const RetimeCase& row, std::ostream* out) { *out << row.name; }

Bytes MakeElst(const Edits& edits) {
  AtomBuilder elst("elst");
  elst.U32(0).U32(static_cast<uint32_t>(edits.size()));
  // A media time of -1 marks an empty edit and is written as 0xFFFFFFFF. The last word is the
  // normal playback rate, 1.0 in 16.16 fixed point.
  for (const auto& [duration, mediaTime] : edits)
    elst.U32(duration).U32(static_cast<uint32_t>(mediaTime)).U32(0x10000);
  return elst.Build();
}

// Keeps the order and the splitting into runs, so the comparison also fails when equal neighbours
// are not merged as the row expects, even if the total time is right.
Entries EntriesOf(const std::vector<TimingEntry>& entries) {
  Entries pairs;
  for (const TimingEntry& entry : entries) pairs.push_back({entry.count, entry.value});
  return pairs;
}

// The tables of one track, opened over atoms made from the case.
TrackTables TablesOf(MovieFile& movie, const RetimeCase& row) {
  TrackTables tables;
  tables.mediaTimescale = row.mediaTimescale;
  tables.sampleSizesAtom = AtomFromBytes(movie, MakeStsz(std::vector<uint32_t>(row.sampleCount, 1)));
  tables.timeToSampleAtom = AtomFromBytes(movie, MakeTimingTable("stts", row.stts));
  // EXPECT and not ASSERT, because a fatal check returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(tables.sampleSizes.Open(tables.sampleSizesAtom));
  EXPECT_TRUE(tables.timeToSample.Open(tables.timeToSampleAtom));
  // Without entries the atom and its table keep their initial state, which stands for a track with
  // no 'ctts'; hasCompositionOffsets must then come back false.
  if (!row.ctts.empty()) {
    tables.compositionAtom = AtomFromBytes(movie, MakeTimingTable("ctts", row.ctts, row.cttsVersion));
    EXPECT_TRUE(tables.compositionOffsets.Open(tables.compositionAtom));
  }
  // An empty list means no atom at all, not an atom with zero entries. Such rows still expect one
  // edit that starts at media time 0.
  if (!row.elst.empty()) {
    tables.editListAtom = AtomFromBytes(movie, MakeElst(row.elst));
    EXPECT_TRUE(tables.edits.Open(tables.editListAtom));
  }
  return tables;
}

class RetimeTest : public testing::TestWithParam<RetimeCase> {};

TEST_P(RetimeTest, GivesTheNewTiming) {
  const RetimeCase& row = GetParam();
  // Declared before the tables made over its atoms, so it is destroyed after them.
  MovieFile movie;
  const TrackTables tables = TablesOf(movie, row);
  const RetimedTrack retimed =
      row.video ? RetimeVideo(tables, row.options, 600) : RetimeSound(tables, row.options, 600);
  EXPECT_EQ(EntriesOf(retimed.timeToSample), row.newStts);
  EXPECT_EQ(EntriesOf(retimed.compositionOffsets), row.newCtts);
  EXPECT_EQ(retimed.hasCompositionOffsets, !row.ctts.empty());
  EXPECT_EQ(retimed.compositionVersion, row.cttsVersion);
  EXPECT_EQ(retimed.edits, row.newEdits);
  EXPECT_EQ(retimed.mediaDuration, row.mediaDuration);
  EXPECT_EQ(retimed.zeroDuration, row.zeroDuration);
  EXPECT_FALSE(retimed.fieldTooLarge);
  // Empty edits count too: VideoEmptyEditThenDelay gives 90000 + 7200 = 97200, though its media is
  // only 14400 long.
  uint64_t presentation = 0;
  for (const EditEntry& edit : row.newEdits) presentation += edit.duration;
  EXPECT_EQ(retimed.presentationDuration, presentation);
}

// The tables hold offsets as unsigned words, so a negative one is written as its two's complement
// pattern: Neg(-512) is 4294966784.
constexpr uint32_t Neg(int32_t value) { return static_cast<uint32_t>(value); }

// Sound and variable-rate durations are differences of rounded end times. SoundRunningTotals ends
// at 557.28, 1114.56 and 1671.84, rounded to 557, 1115 and 1672, hence 557, 558 and 557. In
// VideoMicrosecondRunBorrowsFromSeveral the ends 2.97, 5.94, 6.03, 6.12 and 6.21 give 3, 3, 0, 0
// and 0; the second sample lends two ticks and the first lends one, which leaves 2, 1, 1, 1 and 1
// with the sum still 6. Row names become test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Tables, RetimeTest,
                         testing::Values(
                             // A constant rate takes the options' rate and counts every sample;
                             // offsets stay the same number of frames, and the edit shows the
                             // last frame, whose offset puts it after the last decoded one.
                             RetimeCase{"VideoOneEntryTakesTheOptionsRate",
                                        true,
                                        12800,
                                        5,
                                        {{4, 512}},
                                        {{1, 1024}, {1, 0}, {3, 512}},
                                        0,
                                        {},
                                        Options(25, 1),
                                        {{5, 3600}},
                                        {{1, 7200}, {1, 0}, {3, 3600}},
                                        {{21600, 0}},
                                        18000,
                                        false},
                             RetimeCase{"VideoDefaultRateIsNtsc",
                                        true,
                                        30000,
                                        10,
                                        {{10, 1001}},
                                        {},
                                        0,
                                        {},
                                        DefaultOptions(),
                                        {{10, 3003}},
                                        {},
                                        {{30030, 0}},
                                        30030,
                                        false},
                             // Variable durations keep their time in the new timescale.
                             RetimeCase{"VideoSeveralEntriesKeepEachDuration",
                                        true,
                                        12800,
                                        7,
                                        {{1, 1024}, {5, 512}, {1, 256}},
                                        {{2, 1024}},
                                        0,
                                        {},
                                        Options(30000, 1001),
                                        {{1, 7200}, {5, 3600}, {1, 1800}},
                                        {{2, 7200}},
                                        {{27000, 0}},
                                        27000,
                                        false},
                             // QuickTime's negative offsets in version 0 are signed; the version stays.
                             RetimeCase{"VideoNegativeOffsetsOfVersionZero",
                                        true,
                                        12800,
                                        3,
                                        {{3, 512}},
                                        {{1, 512}, {1, Neg(-512)}, {1, 0}},
                                        0,
                                        {},
                                        Options(25, 1),
                                        {{3, 3600}},
                                        {{1, 3600}, {1, Neg(-3600)}, {1, 0}},
                                        {{10800, 0}},
                                        10800,
                                        false},
                             RetimeCase{"VideoSignedOffsetsOfVersionOne",
                                        true,
                                        12800,
                                        2,
                                        {{2, 512}},
                                        {{1, 512}, {1, Neg(-512)}},
                                        1,
                                        {},
                                        Options(25, 1),
                                        {{2, 3600}},
                                        {{1, 3600}, {1, Neg(-3600)}},
                                        {{7200, 0}},
                                        7200,
                                        false},
                             // A video that starts 1 s after the sound: the empty edit stays, in
                             // the new movie timescale, before the edit of the media (B-frame
                             // delay of two frames).
                             RetimeCase{"VideoEmptyEditThenDelay",
                                        true,
                                        12800,
                                        4,
                                        {{4, 512}},
                                        {},
                                        0,
                                        {{600, -1}, {1200, 1024}},
                                        Options(25, 1),
                                        {{4, 3600}},
                                        {},
                                        {{90000, -1}, {7200, 7200}},
                                        14400,
                                        false},
                             RetimeCase{"SoundOneEntryCountsEverySample",
                                        false,
                                        48000,
                                        47,
                                        {{50, 1024}},
                                        {},
                                        0,
                                        {},
                                        Options(1, 1, 48000),
                                        {{47, 1024}},
                                        {},
                                        {{90240, 0}},
                                        48128,
                                        false},
                             // AAC with a short last packet, and priming samples skipped by the edit.
                             RetimeCase{"SoundHalvedTimescale",
                                        false,
                                        48000,
                                        48,
                                        {{47, 1024}, {1, 896}},
                                        {},
                                        0,
                                        {{1000, 2048}},
                                        Options(1, 1, 24000),
                                        {{47, 512}, {1, 448}},
                                        {},
                                        {{88080, 1024}},
                                        24512,
                                        false},
                             // 44.1 kHz at 24000: each sample ends at its rounded source end, so
                             // the stream keeps its length (1024 ticks are 557.28 new ones).
                             RetimeCase{"SoundRunningTotals",
                                        false,
                                        44100,
                                        3,
                                        {{3, 1024}},
                                        {},
                                        0,
                                        {},
                                        Options(1, 1, 24000),
                                        {{1, 557}, {1, 558}, {1, 557}},
                                        {},
                                        {{6270, 0}},
                                        1672,
                                        false},
                             // A concat join's 1-tick sample keeps a duration.
                             RetimeCase{"SoundOneTickSampleKeepsATick",
                                        false,
                                        48000,
                                        5,
                                        {{2, 1024}, {1, 1}, {2, 1024}},
                                        {},
                                        0,
                                        {},
                                        Options(1, 1, 24000),
                                        {{2, 512}, {1, 1}, {2, 512}},
                                        {},
                                        {{7684, 0}},
                                        2049,
                                        false},
                             // A 1 MHz clock's 1 us sample gets one tick at 90 kHz, lent by the
                             // sample after it (or, at the end, the one before it), so the
                             // stream keeps its length.
                             RetimeCase{"VideoMicrosecondSampleBorrowsFromTheNext",
                                        true,
                                        1000000,
                                        4,
                                        {{1, 1}, {3, 33333}},
                                        {},
                                        0,
                                        {},
                                        DefaultOptions(),
                                        {{1, 1}, {1, 2999}, {2, 3000}},
                                        {},
                                        {{9000, 0}},
                                        9000,
                                        false},
                             RetimeCase{"VideoMicrosecondLastSampleBorrowsFromThePrevious",
                                        true,
                                        1000000,
                                        4,
                                        {{3, 33333}, {1, 1}},
                                        {},
                                        0,
                                        {},
                                        DefaultOptions(),
                                        {{2, 3000}, {1, 2999}, {1, 1}},
                                        {},
                                        {{9000, 0}},
                                        9000,
                                        false},
                             // Several short samples in a row borrow from several longer ones.
                             RetimeCase{"VideoMicrosecondRunBorrowsFromSeveral",
                                        true,
                                        1000000,
                                        5,
                                        {{2, 33}, {3, 1}},
                                        {},
                                        0,
                                        {},
                                        DefaultOptions(),
                                        {{1, 2}, {4, 1}},
                                        {},
                                        {{6, 0}},
                                        6,
                                        false},
                             // PCM at one tick per sample cannot keep every sample at a coarser
                             // timescale: more samples than ticks, none to lend a tick.
                             RetimeCase{"SoundPcmLosesTicks",
                                        false,
                                        48000,
                                        4,
                                        {{4, 1}},
                                        {},
                                        0,
                                        {},
                                        Options(1, 1, 24000),
                                        {{4, 1}},
                                        {},
                                        {{8, 0}},
                                        2,
                                        true}),
                         [](const testing::TestParamInfo<RetimeCase>& info) { return info.param.name; });

TEST(MapTimeTest, RoundsToTheNearestTickBothWays) {
  // Halves round away from zero: 1 x 1 / 2 gives 1, and -1 gives -1. A divisor of 0 gives 0
  // instead of a division fault, and INT64_MAX x 4 stops at INT64_MAX.
  const struct {
    int64_t time;
    TimeScaling scaling;
    int64_t mapped;
  } cases[] = {{1024, {24000, 44100}, 557},
               {2048, {24000, 44100}, 1115},
               {1, {1, 2}, 1},
               {-1, {1, 2}, -1},
               {-40, {3, 1}, -120},
               {7, {1, 0}, 0},
               {INT64_MAX, {4, 1}, INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(MapTime(c.time, c.scaling), c.mapped) << c.time;
}

// Products that just fit 64 bits and those just past them round alike.
TEST(MapTimeTest, LargeProductsRoundAsSmallOnes) {
  // With the scalings below, products land on both sides of 64 bits: (2^31 + 1) x 2^33 is just
  // past 2^64, while INT64_MAX / 3 x 3 still fits.
  const int64_t times[] = {
      1, 3, 999'999'937, (int64_t{1} << 31) + 1, (int64_t{1} << 62) - 1, int64_t{1} << 62, INT64_MAX / 3};
  const TimeScaling scalings[] = {{24000, 44100},
                                  {UINT32_MAX, 7},
                                  {3, UINT32_MAX},
                                  {uint64_t{1} << 33, 1000},
                                  {1, (uint64_t{1} << 62) + 1}};
  for (const int64_t time : times) {
    for (const TimeScaling& scaling : scalings) {
      // Reference value in 128 bits: doubling both sides and adding the divisor once rounds to
      // nearest, halves up. 1 x 24000 / 44100 gives (48000 + 44100) / 88200 = 1. The largest
      // doubled product, 2^63 x 2^33 = 2^96, fits easily.
      const unsigned __int128 exact =
          (2 * static_cast<unsigned __int128>(time) * scaling.multiplier + scaling.divisor) /
          (2 * scaling.divisor);
      const int64_t expected = exact > INT64_MAX ? INT64_MAX : static_cast<int64_t>(exact);
      EXPECT_EQ(MapTime(time, scaling), expected)
          << time << " x " << scaling.multiplier << " / " << scaling.divisor;
      // The results must mirror around zero, so the lower limit is -INT64_MAX and not INT64_MIN;
      // negating the expected value therefore cannot overflow.
      EXPECT_EQ(MapTime(-time, scaling), -expected) << time;
    }
  }
}

// A 1-hour clip of 44.1 kHz sound at the default 24000 keeps its length
// within a tick instead of losing seconds to truncated deltas.
TEST(RetimeSoundTest, LongClipKeepsItsLength) {
  MovieFile movie;
  RetimeCase row{};
  row.mediaTimescale = 44100;
  // The division drops the part packet: 158760000 / 1024 becomes 155039.
  row.sampleCount = 3600 * 44100 / 1024;
  row.stts = {{row.sampleCount, 1024}};
  const TrackTables tables = TablesOf(movie, row);
  const RetimedTrack retimed = RetimeSound(tables, Options(1, 1, 24000), 600);
  // Widened first, as the product of about 3.8 x 10^12 does not fit 32 bits. The result is cut to
  // 86399965.
  const uint64_t exact = uint64_t{row.sampleCount} * 1024 * 24000 / 44100;
  // The subtraction is unsigned, so a length below exact wraps to a huge number and fails as well.
  // Only exact and exact + 1 pass, the two values that rounding to nearest can give. Deltas all
  // cut to 557 would total 86356723, about 1.8 s short.
  EXPECT_LE(retimed.mediaDuration - exact, 1u);
  uint64_t sum = 0;
  for (const TimingEntry& entry : retimed.timeToSample) sum += uint64_t{entry.count} * entry.value;
  // The table must add up to the reported length, or the two would describe streams of different
  // durations.
  EXPECT_EQ(sum, retimed.mediaDuration);
}

}  // namespace
}  // namespace atomfixtest
