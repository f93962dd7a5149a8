/*
 * Reads big-endian numbers, four-byte codes and byte runs from a block of memory, checking the
 * room before touching the bytes. Sequential reads start at position_ and move it on only after
 * success; the At reads take an offset and leave position_ alone. A read that does not fit returns
 * false with output and position unchanged. The numeric reads all end in one loop,
 * ReadBigEndianAt.
 */
#include "common/ByteReader.h"

#include <cstring>

#include "common/FourCC.h"

// Has no bounds check of its own, so callers must test the room first. Bytes 01 02 give 1, then 1
// * 256 + 2 = 258.
uint64_t ByteReader::ReadBigEndianAt(uint64_t offset, int byteCount) const {
  uint64_t value = 0;
  for (int i = 0; i < byteCount; ++i) value = (value << 8) | data_[offset + static_cast<uint64_t>(i)];
  return value;
}

bool ByteReader::ReadBigEndian(int byteCount, uint64_t* value) {
  if (!HasRoom(static_cast<uint64_t>(byteCount))) return false;
  *value = ReadBigEndianAt(position_, byteCount);
  position_ += static_cast<uint64_t>(byteCount);
  return true;
}

template <typename T>
bool ByteReader::ReadNumber(int byteCount, T* value) {
  // Gathered in 64 bits, then narrowed to T; three bytes read into a uint32_t leave its top byte
  // 0.
  uint64_t wide = 0;
  if (!ReadBigEndian(byteCount, &wide)) return false;
  *value = static_cast<T>(wide);
  return true;
}

template <typename T>
bool ByteReader::ReadNumberAt(uint64_t offset, int byteCount, T* value) const {
  if (!HasRoomAt(offset, static_cast<uint64_t>(byteCount))) return false;
  *value = static_cast<T>(ReadBigEndianAt(offset, byteCount));
  return true;
}

bool ByteReader::ReadU8(uint8_t* value) { return ReadNumber(1, value); }
bool ByteReader::ReadU16(uint16_t* value) { return ReadNumber(2, value); }
bool ByteReader::ReadU24(uint32_t* value) { return ReadNumber(3, value); }
bool ByteReader::ReadU32(uint32_t* value) { return ReadNumber(4, value); }
bool ByteReader::ReadU64(uint64_t* value) { return ReadBigEndian(8, value); }

bool ByteReader::ReadFourCC(uint32_t* code) {
  if (!ReadFourCCAt(position_, code)) return false;
  position_ += 4;
  return true;
}

bool ByteReader::ReadBytes(void* destination, uint64_t count) {
  const uint8_t* bytes = nullptr;
  if (!ReadPointer(count, &bytes)) return false;
  // memcpy must not be given a null pointer, even for zero bytes.
  if (count != 0) std::memcpy(destination, bytes, static_cast<size_t>(count));
  return true;
}

bool ByteReader::ReadPointer(uint64_t count, const uint8_t** bytes) {
  if (!HasRoom(count)) return false;
  *bytes = data_ + position_;
  position_ += count;
  return true;
}

bool ByteReader::Skip(uint64_t count) {
  if (!HasRoom(count)) return false;
  position_ += count;
  return true;
}

bool ByteReader::Child(uint64_t size, ByteReader* child) {
  // The child shares these bytes and ends after size of them, so its reads cannot run into what
  // follows.
  if (!HasRoom(size)) return false;
  *child = ByteReader(data_ + position_, size);
  position_ += size;
  return true;
}

bool ByteReader::ReadU8At(uint64_t offset, uint8_t* value) const { return ReadNumberAt(offset, 1, value); }
bool ByteReader::ReadU16At(uint64_t offset, uint16_t* value) const { return ReadNumberAt(offset, 2, value); }
bool ByteReader::ReadU32At(uint64_t offset, uint32_t* value) const { return ReadNumberAt(offset, 4, value); }
bool ByteReader::ReadU64At(uint64_t offset, uint64_t* value) const { return ReadNumberAt(offset, 8, value); }

bool ByteReader::ReadFourCCAt(uint64_t offset, uint32_t* code) const {
  if (!HasRoomAt(offset, 4)) return false;
  *code = FourCCFromBytes(data_ + offset);
  return true;
}

bool ByteReader::Seek(uint64_t position) {
  // The end itself is a valid position; reading one or more bytes there fails.
  if (position > size_) return false;
  position_ = position;
  return true;
}
