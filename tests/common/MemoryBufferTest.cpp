#include "common/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ResizeCase {
  const char* name;
  uint64_t granularity;
  uint64_t request;
  uint64_t capacity;  // rounded request plus the alignment slack of 3
};

TEST(MemoryBufferTest, CapacityIncludesAlignmentSlack) {
  const ResizeCase cases[] = {
      {"one byte", 1, 1, 4},
      {"ten bytes", 1, 10, 13},
      {"granularity 256", 256, 11, 259},
      {"exact multiple", 256, 256, 259},
      {"just above", 256, 257, 515},
  };
  for (const ResizeCase& c : cases) {
    MemoryBuffer buffer;
    buffer.SetGranularity(c.granularity);
    EXPECT_EQ(buffer.Resize(c.request, ResizeFlags::kDiscard), S_OK) << c.name;
    EXPECT_EQ(buffer.Capacity(), c.capacity) << c.name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 4, 0u) << c.name;
  }
}

TEST(MemoryBufferTest, NewBufferZeroFill) {
  MemoryBuffer buffer;
  ASSERT_EQ(buffer.Resize(1, ResizeFlags::kZeroFill), S_OK);
  ASSERT_EQ(buffer.Capacity(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer.Data()[i], 0);
}

TEST(MemoryBufferTest, ResizeWithoutBlockWithinCapacityIsUnexpected) {
  MemoryBuffer fresh;
  EXPECT_EQ(fresh.Resize(0, ResizeFlags::kDiscard), E_UNEXPECTED);

  // Clear gives the block back and forgets its capacity: no stale capacity is
  // left for a request within it to pass on.
  MemoryBuffer cleared;
  ASSERT_EQ(cleared.Resize(20, ResizeFlags::kDiscard), S_OK);
  cleared.Clear();
  EXPECT_EQ(cleared.Resize(0, ResizeFlags::kKeep), E_UNEXPECTED);
  EXPECT_EQ(cleared.Resize(1, ResizeFlags::kKeep), S_OK);
  EXPECT_EQ(cleared.Capacity(), 4u);
}

TEST(MemoryBufferTest, WithinCapacityIsFalseAndKeepsTheBlock) {
  MemoryBuffer buffer;
  ASSERT_EQ(buffer.Resize(97, ResizeFlags::kDiscard), S_OK);  // capacity 100
  ASSERT_EQ(buffer.Capacity(), 100u);
  std::memset(buffer.Data(), 0xAB, 100);
  uint8_t* block = buffer.Data();

  EXPECT_EQ(buffer.Resize(100, ResizeFlags::kDiscard), S_FALSE);
  EXPECT_EQ(buffer.Resize(8, ResizeFlags::kZeroFill), S_FALSE);
  EXPECT_EQ(buffer.Data(), block);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.Data()[i], 0) << i;
  for (int i = 8; i < 100; ++i) EXPECT_EQ(buffer.Data()[i], 0xAB) << i;
  // Keep on: zeroFill does not touch the kept bytes.
  EXPECT_EQ(buffer.Resize(50, ResizeFlags::kKeep | ResizeFlags::kZeroFill), S_FALSE);
  EXPECT_EQ(buffer.Data()[20], 0xAB);
}

TEST(MemoryBufferTest, GrowingKeepsOldBytesAndZeroesTheRest) {
  MemoryBuffer buffer;
  ASSERT_EQ(buffer.Resize(5, ResizeFlags::kDiscard), S_OK);  // capacity 8
  std::memset(buffer.Data(), 0x5A, 8);
  ASSERT_EQ(buffer.Resize(60, ResizeFlags::kKeep | ResizeFlags::kZeroFill), S_OK);  // capacity 63
  ASSERT_EQ(buffer.Capacity(), 63u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.Data()[i], 0x5A) << i;
  for (int i = 8; i < 63; ++i) EXPECT_EQ(buffer.Data()[i], 0) << i;
}

TEST(MemoryBufferTest, RequestsBeyondA32BitAllocationFail) {
  MemoryBuffer buffer;
  ASSERT_EQ(buffer.Resize(16, ResizeFlags::kDiscard), S_OK);
  uint8_t* block = buffer.Data();
  // Truncated to 32 bits these would ask for a tiny block.
  for (uint64_t request : {0x100000000ull, 0x100000010ull, 0xFFFFFFFFull, ~0ull}) {
    EXPECT_EQ(buffer.Resize(request, ResizeFlags::kKeep), E_OUTOFMEMORY) << request;
  }
  buffer.SetGranularity(256);
  EXPECT_EQ(buffer.Resize(0xFFFFFF01ull, ResizeFlags::kKeep), E_OUTOFMEMORY);
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(buffer.Capacity(), 19u);
}

TEST(MemoryBufferTest, AssignRecordsSizeAndRejectsNullSource) {
  const uint8_t bytes[] = {1, 2, 3};
  MemoryBuffer buffer;
  // The null source is rejected before a block is obtained, hence the capacity of 0. A count of 0
  // on a buffer without a block ends like Resize(0) there.
  EXPECT_EQ(buffer.Assign(3, nullptr), E_INVALIDARG);
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_EQ(buffer.Assign(0, bytes), E_UNEXPECTED);
  EXPECT_EQ(buffer.Size(), 0u);
  EXPECT_EQ(buffer.Assign(3, bytes), S_OK);
  EXPECT_EQ(buffer.Size(), 3u);
  EXPECT_EQ(std::memcmp(buffer.Data(), bytes, 3), 0);
}

TEST(MemoryBufferTest, WriteAtPatchesAndSetsSize) {
  std::vector<uint8_t> hundred(100, 7);
  const uint8_t four[] = {9, 9, 9, 9};
  MemoryBuffer buffer;
  ASSERT_EQ(buffer.Assign(100, hundred.data()), S_OK);
  // Size becomes the end of this write, 4 + 4 = 8, even though 100 bytes were assigned before; the
  // bytes behind it stay in the block.
  EXPECT_EQ(buffer.WriteAt(4, 4, four), S_OK);
  EXPECT_EQ(buffer.Size(), 8u);
  EXPECT_EQ(buffer.Data()[3], 7);
  EXPECT_EQ(buffer.Data()[4], 9);
  EXPECT_EQ(buffer.Data()[7], 9);
  EXPECT_EQ(buffer.Data()[8], 7);
  // An end that wraps past 2^64 must not pass as a small request.
  EXPECT_EQ(buffer.WriteAt(~0ull - 1, 4, four), E_OUTOFMEMORY);
}

TEST(MemoryBufferTest, ClearThenResizeObtainsAFreshBlock) {
  MemoryBuffer buffer;
  ASSERT_EQ(buffer.Resize(10, ResizeFlags::kDiscard), S_OK);
  buffer.Clear();
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_EQ(buffer.Resize(5, ResizeFlags::kDiscard), S_OK);
  EXPECT_NE(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 8u);
}

TEST(MemoryBufferTest, LargeAlignmentKeepsCapacityInsideTheBlock) {
  MemoryBuffer buffer;
  buffer.SetAlignment(64);
  ASSERT_EQ(buffer.Resize(100, ResizeFlags::kZeroFill), S_OK);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 64, 0u);
  EXPECT_GE(buffer.Capacity(), 100u);
  EXPECT_LE(buffer.Capacity(), 163u);
  for (uint64_t i = 0; i < buffer.Capacity(); ++i) EXPECT_EQ(buffer.Data()[i], 0);
}

}  // namespace
