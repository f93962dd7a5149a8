#include "ByteReader.h"

#include <cstring>

#include "FourCC.h"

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

bool ByteReader::ReadU8(uint8_t* value) {
  uint64_t wide = 0;
  if (!ReadBigEndian(1, &wide)) return false;
  *value = static_cast<uint8_t>(wide);
  return true;
}

bool ByteReader::ReadU16(uint16_t* value) {
  uint64_t wide = 0;
  if (!ReadBigEndian(2, &wide)) return false;
  *value = static_cast<uint16_t>(wide);
  return true;
}

bool ByteReader::ReadU24(uint32_t* value) {
  uint64_t wide = 0;
  if (!ReadBigEndian(3, &wide)) return false;
  *value = static_cast<uint32_t>(wide);
  return true;
}

bool ByteReader::ReadU32(uint32_t* value) {
  uint64_t wide = 0;
  if (!ReadBigEndian(4, &wide)) return false;
  *value = static_cast<uint32_t>(wide);
  return true;
}

bool ByteReader::ReadU64(uint64_t* value) { return ReadBigEndian(8, value); }

bool ByteReader::ReadFourCC(uint32_t* code) {
  if (!ReadFourCCAt(position_, code)) return false;
  position_ += 4;
  return true;
}

bool ByteReader::ReadBytes(void* destination, uint64_t count) {
  const uint8_t* bytes = nullptr;
  if (!ReadPointer(count, &bytes)) return false;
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
  if (!HasRoom(size)) return false;
  *child = ByteReader(data_ + position_, size);
  position_ += size;
  return true;
}

bool ByteReader::ReadU8At(uint64_t offset, uint8_t* value) const {
  if (!HasRoomAt(offset, 1)) return false;
  *value = data_[offset];
  return true;
}

bool ByteReader::ReadU16At(uint64_t offset, uint16_t* value) const {
  if (!HasRoomAt(offset, 2)) return false;
  *value = static_cast<uint16_t>(ReadBigEndianAt(offset, 2));
  return true;
}

bool ByteReader::ReadU32At(uint64_t offset, uint32_t* value) const {
  if (!HasRoomAt(offset, 4)) return false;
  *value = static_cast<uint32_t>(ReadBigEndianAt(offset, 4));
  return true;
}

bool ByteReader::ReadU64At(uint64_t offset, uint64_t* value) const {
  if (!HasRoomAt(offset, 8)) return false;
  *value = ReadBigEndianAt(offset, 8);
  return true;
}

bool ByteReader::ReadFourCCAt(uint64_t offset, uint32_t* code) const {
  if (!HasRoomAt(offset, 4)) return false;
  *code = FourCCFromBytes(data_ + offset);
  return true;
}

bool ByteReader::Seek(uint64_t position) {
  if (position > size_) return false;
  position_ = position;
  return true;
}
