/*
 * Builds nested atoms and plain fields through a writer into a memory buffer and compares the
 * bytes, directly or by reading them back. An atom's size is known only when it ends, so begin and
 * end calls must pair up, innermost first. The first failure sticks to the writer, which lets a
 * caller write many fields and ask Ok once. The free Put functions overwrite bytes in place and
 * refuse a range that leaves them.
 */
#include "common/ByteWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/ByteReader.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"

namespace {

std::vector<uint8_t> Written(const ByteWriter& writer) {
  return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

TEST(ByteWriterTest, AtomsGetTheirSizesPatched) {
  MemoryBuffer buffer;
  ByteWriter writer(&buffer);
  ASSERT_TRUE(writer.BeginAtom(MakeFourCC("moov")));
  ASSERT_TRUE(writer.BeginAtom(MakeFourCC("mvhd")));
  ASSERT_TRUE(writer.WriteU8(1));
  ASSERT_TRUE(writer.WriteU24(0x020304));
  // Closes the inner atom: 8 header bytes + 1 + 3 = 12. The outer one goes on and ends at 8 + 12 +
  // 2 + 8 = 30.
  ASSERT_TRUE(writer.EndAtom());
  ASSERT_TRUE(writer.WriteU16(0x0506));
  ASSERT_TRUE(writer.WriteU64(0x0708090A0B0C0D0Eull));
  ASSERT_TRUE(writer.EndAtom());
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x00, 0x1E, 'm',  'o',  'o',  'v',   // size 30
      0x00, 0x00, 0x00, 0x0C, 'm',  'v',  'h',  'd',   // size 12
      0x01,                                            // version
      0x02, 0x03, 0x04,                                // flags
      0x05, 0x06,                                      // u16
      0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,  // u64
  };
  EXPECT_EQ(Written(writer), expected);
  EXPECT_TRUE(writer.Ok());
  EXPECT_EQ(writer.OpenAtoms(), 0);
}

TEST(ByteWriterTest, RoundTripsThroughTheReader) {
  MemoryBuffer buffer;
  ByteWriter writer(&buffer);
  // The factor is odd, so i times it modulo 2^32 differs for each i, and a lost or repeated value
  // cannot go unnoticed. The results are not checked here because Ok reports a failure of any of
  // them below.
  for (uint32_t i = 0; i < 5000; ++i) writer.WriteU32(i * 2654435761u);  // many reallocations
  writer.WriteFourCC(MakeFourCC("stco"));
  writer.WriteZeros(3);
  ASSERT_TRUE(writer.Ok());
  ByteReader reader(writer.Data(), writer.Size());
  for (uint32_t i = 0; i < 5000; ++i) {
    uint32_t value = 0;
    ASSERT_TRUE(reader.ReadU32(&value));
    ASSERT_EQ(value, i * 2654435761u);
  }
  uint32_t code = 0;
  ASSERT_TRUE(reader.ReadFourCC(&code));
  EXPECT_EQ(code, MakeFourCC("stco"));
  EXPECT_EQ(reader.Remaining(), 3u);
}

TEST(ByteWriterTest, MisuseFailsAndSticks) {
  MemoryBuffer buffer;
  ByteWriter writer(&buffer);
  EXPECT_FALSE(writer.EndAtom());
  EXPECT_FALSE(writer.Ok());
  // This write would be valid by itself; it is refused because the unmatched EndAtom has already
  // failed the writer.
  EXPECT_FALSE(writer.WriteU8(1));
  EXPECT_EQ(writer.Size(), 0u);

  ByteWriter deep(&buffer);
  // Exactly kMaxDepth open atoms are accepted; the next one is refused and also fails the writer
  // for good.
  for (int i = 0; i < ByteWriter::kMaxDepth; ++i) ASSERT_TRUE(deep.BeginAtom(MakeFourCC("trak")));
  EXPECT_FALSE(deep.BeginAtom(MakeFourCC("trak")));
  EXPECT_FALSE(deep.Ok());

  ByteWriter nothing(nullptr);
  EXPECT_FALSE(nothing.WriteU32(1));
}

TEST(ByteWriterTest, PatchesStayInsideTheirBytes) {
  uint8_t bytes[8] = {};
  EXPECT_TRUE(PutU32At(bytes, 8, 4, 0x01020304));
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[7], 4);
  // Four bytes at 5 would end at 9 of 8, as would eight bytes at 1. At ~0 the sum wraps, since
  // 2^64 - 1 + 2 gives 1, so the check must not rely on the end offset alone.
  EXPECT_FALSE(PutU32At(bytes, 8, 5, 0xFFFFFFFF));
  EXPECT_FALSE(PutU64At(bytes, 8, 1, 0));
  EXPECT_FALSE(PutU16At(bytes, 8, ~0ull, 0));
  EXPECT_FALSE(PutU8At(bytes, 8, 8, 0));
  EXPECT_TRUE(PutU16At(bytes, 8, 6, 0xAABB));
  EXPECT_TRUE(PutFourCCAt(bytes, 8, 0, MakeFourCC("mdat")));
  EXPECT_EQ(bytes[0], 'm');
  EXPECT_EQ(bytes[3], 't');
  EXPECT_EQ(bytes[6], 0xAA);
  EXPECT_TRUE(PutU64At(bytes, 8, 0, 0x1122334455667788ull));
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[7], 0x88);

  MemoryBuffer buffer;
  ByteWriter writer(&buffer);
  writer.WriteU32(0);
  EXPECT_TRUE(writer.PutU32At(0, 0x0A0B0C0D));
  // The limit is the four bytes written so far: offset 1 would need a fifth.
  EXPECT_FALSE(writer.PutU32At(1, 0));
  EXPECT_EQ(Written(writer), (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
}

}  // namespace
