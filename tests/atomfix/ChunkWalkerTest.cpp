#include "atomfix/tables/ChunkWalker.h"

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "tests/atomfix/RewriteFixture.h"

namespace atomfixtest {
namespace {

struct Walked {
  uint64_t offset;
  uint64_t bytes;
  uint32_t samples;
  uint32_t firstSample;
};

bool operator==(const Walked& a, const Walked& b) {
  return a.offset == b.offset && a.bytes == b.bytes && a.samples == b.samples &&
         a.firstSample == b.firstSample;
}

void PrintTo(const Walked& w, std::ostream* out) {
  *out << "{" << w.offset << ", " << w.bytes << ", " << w.samples << ", " << w.firstSample << "}";
}

struct WalkCase {
  const char* name;
  Bytes stco;
  Bytes stsz;
  Bytes stsc;
  std::vector<Walked> chunks;
  HRESULT end;  // after the chunks: S_FALSE, or the failure of a damaged table
};
void PrintTo(const WalkCase& row, std::ostream* out) { *out << row.name; }

// Every chunk up to the end, then what the walker answers there.
HRESULT WalkAll(ChunkWalker& walker, std::vector<Walked>* chunks) {
  ChunkInfo chunk;
  HRESULT step;
  while ((step = walker.NextChunk(&chunk)) == S_OK) {
    // The size view covers exactly the chunk's own 'stsz' entries.
    uint64_t sum = 0;
    uint32_t size = 0;
    for (uint32_t i = 0; chunk.sampleSizes.ReadU32At(4 * i, &size); ++i) sum += size;
    if (chunk.fixedSampleSize == 0) {
      EXPECT_EQ(sum, chunk.sizeInBytes);
    }
    chunks->push_back({chunk.offsetInFile, chunk.sizeInBytes, chunk.sampleCount, chunk.firstSample});
  }
  return step;
}

class ChunkWalkerTest : public testing::TestWithParam<WalkCase> {};

TEST_P(ChunkWalkerTest, YieldsTheChunksTheTablesDescribe) {
  MovieFile movie;
  ChunkWalker walker;
  ASSERT_EQ(walker.Init(AtomFromBytes(movie, GetParam().stco), AtomFromBytes(movie, GetParam().stsz),
                        AtomFromBytes(movie, GetParam().stsc)),
            S_OK);
  std::vector<Walked> chunks;
  EXPECT_EQ(WalkAll(walker, &chunks), GetParam().end);
  EXPECT_EQ(chunks, GetParam().chunks);
  // The end stays the end.
  ChunkInfo chunk;
  EXPECT_EQ(walker.NextChunk(&chunk), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ChunkWalkerTest,
    testing::Values(WalkCase{"TwoSamplesPerChunk",
                             MakeStco({100, 200, 300}),
                             MakeStsz({10, 20, 30, 40, 50, 60}),
                             MakeStsc({{1, 2}}),
                             {{100, 30, 2, 0}, {200, 70, 2, 2}, {300, 110, 2, 4}},
                             S_FALSE},
                    WalkCase{"SecondEntryFromChunkThree",
                             MakeStco({1, 2, 3, 4}),
                             MakeStsz({1, 1, 1, 1, 1, 1, 1, 1}),
                             MakeStsc({{1, 3}, {3, 1}}),
                             {{1, 3, 3, 0}, {2, 3, 3, 3}, {3, 1, 1, 6}, {4, 1, 1, 7}},
                             S_FALSE},
                    WalkCase{"LastEntryBeyondTheChunks",
                             MakeStco({1, 2}),
                             MakeStsz({5, 5, 5, 5}),
                             MakeStsc({{1, 2}, {9, 1}}),
                             {{1, 10, 2, 0}, {2, 10, 2, 2}},
                             S_FALSE},
                    // A fixed size stands for equal sizes: the samples are counted, with no list of sizes.
                    WalkCase{"FixedSampleSize",
                             MakeStco({40, 540}),
                             MakeStsz({}, 100, 10),
                             MakeStsc({{1, 5}}),
                             {{40, 500, 5, 0}, {540, 500, 5, 5}},
                             S_FALSE},
                    // 64-bit chunk offsets read like 32-bit ones.
                    WalkCase{"Co64Offsets",
                             MakeCo64({0x100000000ull, 40}),
                             MakeStsz({3, 4}),
                             MakeStsc({{1, 1}}),
                             {{0x100000000ull, 3, 1, 0}, {40, 4, 1, 1}},
                             S_FALSE},
                    // An entry whose next one starts at or before its own chunk gives its
                    // samples to that one chunk only.
                    WalkCase{"EntriesOutOfOrder",
                             MakeStco({1, 2, 3, 4}),
                             MakeStsz({1, 1, 1, 1, 1, 1, 1}),
                             MakeStsc({{1, 1}, {1, 2}, {5, 1}}),
                             {{1, 1, 1, 0}, {2, 2, 2, 1}, {3, 2, 2, 3}, {4, 2, 2, 5}},
                             S_FALSE},
                    WalkCase{"NextEntryFromChunkZero",
                             MakeStco({1, 2, 3}),
                             MakeStsz({1, 1, 1, 1}),
                             MakeStsc({{1, 2}, {0, 1}}),
                             {{1, 2, 2, 0}, {2, 1, 1, 2}, {3, 1, 1, 3}},
                             S_FALSE},
                    WalkCase{"ChunksWithoutSamples",
                             MakeStco({1, 2, 3}),
                             MakeStsz({4}),
                             MakeStsc({{1, 0}, {3, 1}}),
                             {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 4, 1, 0}},
                             S_FALSE},
                    WalkCase{"NoChunks", MakeStco({}), MakeStsz({}), MakeStsc({}), {}, S_FALSE},
                    // Tables that disagree end the walk with the malformed-input code,
                    // without reading a size that 'stsz' does not hold.
                    WalkCase{"MoreSamplesThanStszLists",
                             MakeStco({1, 2}),
                             MakeStsz({7, 7, 7}),
                             MakeStsc({{1, 2}}),
                             {{1, 14, 2, 0}},
                             kAtomfixMalformedInput},
                    // The samples run out in the middle of an entry's chunks: the chunks
                    // before come whole, the one they run out in ends the walk.
                    WalkCase{"SamplesRunOutWithinAnEntry",
                             MakeStco({1, 2, 3, 4, 5}),
                             MakeStsz({1, 1, 1, 1, 1, 1, 1}),
                             MakeStsc({{1, 2}}),
                             {{1, 2, 2, 0}, {2, 2, 2, 2}, {3, 2, 2, 4}},
                             kAtomfixMalformedInput},
                    WalkCase{"ChunksWithoutStscEntry",
                             MakeStco({1}),
                             MakeStsz({7}),
                             MakeStsc({}),
                             {},
                             kAtomfixMalformedInput}),
    [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

struct DamagedCase {
  const char* name;
  Bytes stco;
  Bytes stsz;
  Bytes stsc;
};
void PrintTo(const DamagedCase& row, std::ostream* out) { *out << row.name; }

class DamagedTableTest : public testing::TestWithParam<DamagedCase> {};

// An entry count larger than the atom's bytes can hold is refused before
// any entry is read.
TEST_P(DamagedTableTest, InitRefusesAnEntryCountTheAtomCannotHold) {
  MovieFile movie;
  ChunkWalker walker;
  EXPECT_EQ(walker.Init(AtomFromBytes(movie, GetParam().stco), AtomFromBytes(movie, GetParam().stsz),
                        AtomFromBytes(movie, GetParam().stsc)),
            kAtomfixMalformedInput);
  ChunkInfo chunk;
  EXPECT_EQ(walker.NextChunk(&chunk), kAtomfixMalformedInput);
}

Bytes WithCount(Bytes table, size_t countOffset, uint32_t count) {
  for (int i = 0; i < 4; ++i) table[countOffset + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
  return table;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedTableTest,
    testing::Values(
        DamagedCase{"StcoCount", WithCount(MakeStco({1, 2}), 12, 3), MakeStsz({1}), MakeStsc({{1, 1}})},
        DamagedCase{"StcoHugeCount", WithCount(MakeStco({1}), 12, 0x80000001), MakeStsz({1}),
                    MakeStsc({{1, 1}})},
        DamagedCase{"StszCount", MakeStco({1}), WithCount(MakeStsz({1, 2}), 16, 3), MakeStsc({{1, 1}})},
        DamagedCase{"StscCount", MakeStco({1}), MakeStsz({1}), WithCount(MakeStsc({{1, 1}}), 12, 2)},
        DamagedCase{"StcoWithoutCount", MakeAtom("stco", Bytes(3, 0)), MakeStsz({1}), MakeStsc({{1, 1}})}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

// Every prefix of good tables, each declared at its cut length: the walker
// refuses or walks, and never reads past an atom (the sanitizer build would
// tell).
TEST(ChunkWalkerTruncationTest, EveryPrefixOfATableIsSafe) {
  const Bytes stco = MakeStco({8, 20, 30});
  const Bytes stsz = MakeStsz({4, 4, 4, 4, 4, 4});
  const Bytes stsc = MakeStsc({{1, 2}, {3, 2}});
  for (const Bytes* table : {&stco, &stsz, &stsc}) {
    for (size_t length = 8; length < table->size(); ++length) {
      MovieFile movie;
      Bytes cut(table->begin(), table->begin() + length);
      cut[3] = static_cast<uint8_t>(length);
      Atom* atoms[3] = {AtomFromBytes(movie, table == &stco ? cut : stco),
                        AtomFromBytes(movie, table == &stsz ? cut : stsz),
                        AtomFromBytes(movie, table == &stsc ? cut : stsc)};
      ChunkWalker walker;
      const HRESULT init = walker.Init(atoms[0], atoms[1], atoms[2]);
      ASSERT_TRUE(init == S_OK || init == kAtomfixMalformedInput) << length;
      std::vector<Walked> chunks;
      const HRESULT end = WalkAll(walker, &chunks);
      EXPECT_TRUE(end == S_FALSE || end == kAtomfixMalformedInput) << length;
    }
  }
}

TEST(ChunkWalkerTest, MissingTableIsAPointerError) {
  MovieFile movie;
  ChunkWalker walker;
  EXPECT_EQ(
      walker.Init(nullptr, AtomFromBytes(movie, MakeStsz({1})), AtomFromBytes(movie, MakeStsc({{1, 1}}))),
      E_POINTER);
}

}  // namespace
}  // namespace atomfixtest
