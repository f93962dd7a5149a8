#include "atomfix/rewrite/SourceReadAhead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/ResultCodes.h"
#include "tests/support/TempFolder.h"

namespace {

// Byte k of the source file is a function of k, so a byte served from the
// wrong place shows.
uint8_t SourceByte(uint64_t k) { return static_cast<uint8_t>(k * 7 + k / 251); }

std::string SourceContent(uint64_t size) {
  std::string content(size, '\0');
  for (uint64_t k = 0; k < size; ++k) content[k] = static_cast<char>(SourceByte(k));
  return content;
}

::testing::AssertionResult HoldsSourceBytes(const uint8_t* bytes, uint64_t offset, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[i] != SourceByte(offset + i)) {
      return ::testing::AssertionFailure() << "byte " << offset + i << " is wrong";
    }
  }
  return ::testing::AssertionSuccess();
}

class SourceReadAheadTest : public testing::Test {
 protected:
  static constexpr uint64_t kSourceBytes = 5 * SourceReadAhead::kWindowBytes + 12345;

  void SetUp() override {
    path = folder.WriteFile("source.bin", SourceContent(kSourceBytes));
    ASSERT_EQ(file.Open(path.c_str(), OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), S_OK);
    ASSERT_EQ(reader.Begin(), S_OK);
  }

  TempFolder folder{"read-ahead-test"};
  std::string path;
  File file;
  SourceReadAhead reader{file};
};

// Pairs of chunks as a muxer lays them out: side by side, drifting apart,
// far apart, and runs of small chunks between large gaps, so the windows
// both follow one position, two positions, and shrink and grow their
// read-ahead. Both chunks of each pair must still hold their bytes after
// the second one was fetched.
TEST_F(SourceReadAheadTest, BothChunksOfAPairHoldTheirBytes) {
  struct Pair {
    uint64_t first;
    uint32_t firstCount;
    uint64_t second;
    uint32_t secondCount;
  };
  std::vector<Pair> pairs;
  for (uint64_t k = 0; k < 3000; ++k)
    pairs.push_back({100 + k * 700, 300, 400 + k * 700, 400});  // side by side
  for (uint64_t k = 0; k < 2000; ++k)
    pairs.push_back({2200000 + k * 300, 200, 2300000 + k * 900, 500});  // drifting
  for (uint64_t k = 0; k < 40; ++k)
    pairs.push_back({3500000 + k * 40000, 700, 3500700 + k * 40000, 900});  // sparse
  pairs.push_back(
      {kSourceBytes - 5000, 5000, 10, SourceReadAhead::kWindowBytes});  // at the end, and a whole window
  for (const Pair& pair : pairs) {
    reader.BeginPair();
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    ASSERT_EQ(reader.Fetch(pair.first, pair.firstCount, &first), S_OK) << pair.first;
    ASSERT_EQ(reader.Fetch(pair.second, pair.secondCount, &second), S_OK) << pair.second;
    ASSERT_TRUE(HoldsSourceBytes(first, pair.first, pair.firstCount));
    ASSERT_TRUE(HoldsSourceBytes(second, pair.second, pair.secondCount));
  }
}

// Direct reads and window fills share the file position: a read after a
// fill, and a fill after a read, each get their own bytes.
TEST_F(SourceReadAheadTest, DirectReadsAndFillsMixInAnyOrder) {
  std::vector<uint8_t> bytes(300000);
  const uint64_t offsets[] = {0, 250000, 1000, 4000000, 3999000, 700000};
  for (uint64_t offset : offsets) {
    reader.BeginPair();
    const uint8_t* staged = nullptr;
    ASSERT_EQ(reader.Fetch(offset + 300000, 1000, &staged), S_OK);
    ASSERT_EQ(reader.ReadAt(offset, bytes.data(), static_cast<uint32_t>(bytes.size())), S_OK);
    EXPECT_TRUE(HoldsSourceBytes(bytes.data(), offset, static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(HoldsSourceBytes(staged, offset + 300000, 1000));
  }
}

TEST_F(SourceReadAheadTest, BytesOutsideTheSourceAreRefused) {
  uint8_t byte = 0;
  const uint8_t* bytes = nullptr;
  EXPECT_EQ(reader.ReadAt(kSourceBytes - 1, &byte, 1), S_OK);
  EXPECT_EQ(reader.ReadAt(kSourceBytes, &byte, 1), kAtomfixMalformedInput);
  EXPECT_EQ(reader.ReadAt(kSourceBytes - 1, &byte, 2), kAtomfixMalformedInput);
  EXPECT_EQ(reader.ReadAt(UINT64_MAX, &byte, 1), kAtomfixMalformedInput);
  EXPECT_EQ(reader.Fetch(kSourceBytes - 10, 11, &bytes), kAtomfixMalformedInput);
  EXPECT_EQ(reader.Fetch(UINT64_MAX - 5, 10, &bytes), kAtomfixMalformedInput);
  EXPECT_EQ(reader.Fetch(0, SourceReadAhead::kWindowBytes + 1, &bytes), E_INVALIDARG);
}

// A source that shrinks after its size was learned: the read comes back
// short and that is a failure, never bytes that were not read.
TEST_F(SourceReadAheadTest, AShortReadIsAFailure) {
  std::filesystem::resize_file(path, 3 * SourceReadAhead::kWindowBytes);
  std::vector<uint8_t> bytes(1000);
  const uint8_t* staged = nullptr;
  EXPECT_EQ(reader.ReadAt(3 * SourceReadAhead::kWindowBytes - 500, bytes.data(), 1000),
            kAtomfixMalformedInput);
  EXPECT_EQ(reader.ReadAt(4 * SourceReadAhead::kWindowBytes, bytes.data(), 1000), kAtomfixMalformedInput);
  EXPECT_EQ(reader.Fetch(3 * SourceReadAhead::kWindowBytes - 500, 1000, &staged), kAtomfixMalformedInput);
  // What is still there reads as before.
  EXPECT_EQ(reader.ReadAt(100, bytes.data(), 1000), S_OK);
  EXPECT_TRUE(HoldsSourceBytes(bytes.data(), 100, 1000));
}

// Two windows serve one pair; a third chunk far from both has nowhere to go.
TEST_F(SourceReadAheadTest, APairHoldsAtMostTwoWindows) {
  const uint8_t* bytes = nullptr;
  reader.BeginPair();
  ASSERT_EQ(reader.Fetch(0, 100, &bytes), S_OK);
  ASSERT_EQ(reader.Fetch(3000000, 100, &bytes), S_OK);
  EXPECT_EQ(reader.Fetch(5000000, 100, &bytes), E_UNEXPECTED);
  reader.BeginPair();
  EXPECT_EQ(reader.Fetch(5000000, 100, &bytes), S_OK);
  EXPECT_TRUE(HoldsSourceBytes(bytes, 5000000, 100));
}

}  // namespace
