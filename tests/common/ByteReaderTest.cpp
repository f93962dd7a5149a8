/*
 * Reads big-endian numbers, four-character codes and child ranges out of fixed byte arrays, then
 * checks the values and where the reader stands. Sequential reads advance the position, while the
 * At reads take an offset from the start and leave it alone. A refused request must move nothing,
 * so the failure tests look at the position after a run of them. The last two tests cover the code
 * conversions and the check that a count of entries fits in the bytes left.
 */
#include "common/ByteReader.h"

#include <gtest/gtest.h>

#include "common/FourCC.h"

namespace {

// The numeric bytes count up from 1, so a swapped or skipped byte shows in the value read. The
// total is 1 + 2 + 3 + 4 + 8 + 4 = 22 bytes.
const uint8_t kFields[] = {
    0x01,                                            // u8
    0x02, 0x03,                                      // u16
    0x04, 0x05, 0x06,                                // u24
    0x07, 0x08, 0x09, 0x0A,                          // u32
    0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,  // u64
    'm',  'o',  'o',  'v',                           // four-character code
};

TEST(ByteReaderTest, ReadsBigEndianFieldsAndCodesInFileOrder) {
  ByteReader reader(kFields, sizeof kFields);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u24 = 0, u32 = 0, code = 0;
  uint64_t u64 = 0;
  ASSERT_TRUE(reader.ReadU8(&u8));
  ASSERT_TRUE(reader.ReadU16(&u16));
  ASSERT_TRUE(reader.ReadU24(&u24));
  ASSERT_TRUE(reader.ReadU32(&u32));
  ASSERT_TRUE(reader.ReadU64(&u64));
  ASSERT_TRUE(reader.ReadFourCC(&code));
  EXPECT_EQ(u8, 0x01);
  EXPECT_EQ(u16, 0x0203);
  EXPECT_EQ(u24, 0x040506u);
  EXPECT_EQ(u32, 0x0708090Au);
  EXPECT_EQ(u64, 0x0B0C0D0E0F101112ull);
  EXPECT_EQ(code, MakeFourCC("moov"));
  EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(ByteReaderTest, FailedReadLeavesPositionAndValue) {
  // Every read one byte too long for what is left.
  for (uint64_t size = 0; size < 8; ++size) {
    ByteReader reader(kFields, size);
    uint64_t value = 0xDEAD;
    uint64_t skip = size;
    EXPECT_FALSE(reader.ReadU64(&value));
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_EQ(reader.Position(), 0u);
    // The oversized skip must fail without moving, or the exact skip after it would no longer fit.
    EXPECT_FALSE(reader.Skip(skip + 1));
    EXPECT_TRUE(reader.Skip(skip));
    uint8_t byte = 0;
    EXPECT_FALSE(reader.ReadU8(&byte));
    EXPECT_EQ(reader.Position(), size);
  }
  ByteReader reader(kFields, 3);
  uint32_t value = 0;
  uint8_t bytes[4];
  const uint8_t* pointer = nullptr;
  ByteReader child;
  // One of three bytes is used up, so two are left and each read below asks for three or four.
  // Seek counts from the start instead: 4 lies past the end at 3.
  reader.Skip(1);
  EXPECT_FALSE(reader.ReadU24(&value));
  EXPECT_FALSE(reader.ReadU32(&value));
  EXPECT_FALSE(reader.ReadFourCC(&value));
  EXPECT_FALSE(reader.ReadBytes(bytes, 3));
  EXPECT_FALSE(reader.ReadPointer(3, &pointer));
  EXPECT_FALSE(reader.Child(3, &child));
  EXPECT_FALSE(reader.Seek(4));
  EXPECT_EQ(reader.Position(), 1u);
}

TEST(ByteReaderTest, HugeCountsCannotWrap) {
  ByteReader reader(kFields, sizeof kFields);
  reader.Skip(4);
  ByteReader child;
  // From position 4, a bounds check that adds first would be fooled: 4 + (2^64 - 1) wraps to 3 and
  // 4 + (2^64 - 4) wraps to 0, both inside the 22 bytes.
  EXPECT_FALSE(reader.Skip(~0ull));
  EXPECT_FALSE(reader.Skip(~0ull - 3));
  EXPECT_FALSE(reader.Child(0xFFFFFFFFFFFFFFF0ull, &child));
  uint32_t value = 0;
  // Offset 2^64 - 2 plus 4 bytes wraps to 2. Offset 19 on the next line does not wrap, but its
  // read would end at 23 of 22.
  EXPECT_FALSE(reader.ReadU32At(~0ull - 1, &value));
  EXPECT_FALSE(reader.ReadU32At(sizeof kFields - 3, &value));
  EXPECT_EQ(reader.Position(), 4u);
}

TEST(ByteReaderTest, ChildCoversExactlyItsBytes) {
  const uint8_t atoms[] = {
      0x00, 0x00, 0x00, 0x0C, 'f', 'r', 'e', 'e',  // size 12, type
      0xAA, 0xBB, 0xCC, 0xDD,                      // payload
      0x00, 0x00, 0x00, 0x08, 's', 'k', 'i', 'p',  // next atom
  };
  ByteReader reader(atoms, sizeof atoms);
  ByteReader child;
  ASSERT_TRUE(reader.Child(12, &child));
  EXPECT_EQ(child.Size(), 12u);
  EXPECT_EQ(reader.Position(), 12u);
  uint32_t size = 0, type = 0, payload = 0;
  ASSERT_TRUE(child.ReadU32(&size));
  ASSERT_TRUE(child.ReadFourCC(&type));
  ASSERT_TRUE(child.ReadU32(&payload));
  EXPECT_EQ(type, MakeFourCC("free"));
  EXPECT_EQ(payload, 0xAABBCCDDu);
  EXPECT_FALSE(child.ReadU8(reinterpret_cast<uint8_t*>(&payload)));  // the next atom is outside
  ASSERT_TRUE(reader.ReadU32At(12, &size));
  EXPECT_EQ(size, 8u);
  uint32_t code = 0;
  ASSERT_TRUE(reader.ReadFourCCAt(16, &code));
  EXPECT_EQ(code, MakeFourCC("skip"));
  EXPECT_EQ(reader.Position(), 12u);
}

TEST(FourCCTest, CodesAreFileOrderBytes) {
  // A code keeps its characters in memory order, so its integer value depends on the host: 'm'
  // (0x6D) is the lowest byte on little-endian and the highest on big-endian.
  static_assert(MakeFourCC("moov") ==
                (std::endian::native == std::endian::little ? 0x766F6F6Du : 0x6D6F6F76u));
  const uint8_t bytes[] = {'f', 't', 'y', 'p'};
  EXPECT_EQ(FourCCFromBytes(bytes), MakeFourCC("ftyp"));
  EXPECT_EQ(FourCCText(MakeFourCC("MSNV")), "MSNV");
}

TEST(FourCCTest, RoomForEntriesCannotOverflow) {
  struct Case {
    uint64_t count;
    uint64_t entrySize;
    uint64_t bytesLeft;
    bool fits;
  };
  // The row of three ~0 values wraps too: its 64-bit product is 1. Entries of size 0 need no
  // bytes, so five of them fit in none, and a check that divides must handle that size apart.
  const Case cases[] = {
      {0, 12, 0, true},
      {10, 12, 120, true},
      {10, 12, 119, false},
      {0x80000001u, 8, 1000, false},         // 32-bit product would wrap to 8
      {0x2000000000000001ull, 8, 8, false},  // 64-bit product would wrap to 8
      {~0ull, ~0ull, ~0ull, false},
      {5, 0, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasRoomForEntries(c.count, c.entrySize, c.bytesLeft), c.fits)
        << c.count << " x " << c.entrySize;
  }
}

}  // namespace
