// The one bounds-checked big-endian view over atom bytes.
#pragma once

#include <cstdint>

// A pointer, a length and a position. Every read checks count <= size -
// position before it touches a byte (the position never passes the size, so
// the check cannot wrap), advances on success and leaves the position as it
// was on failure. Reads return false on failure; there is no sticky state.
// The view owns nothing: the bytes must outlive it.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  bool ReadU8(uint8_t* value);
  bool ReadU16(uint16_t* value);
  bool ReadU24(uint32_t* value);
  bool ReadU32(uint32_t* value);
  bool ReadU64(uint64_t* value);
  // Four bytes in file order (see FourCC.h), not a big-endian number.
  bool ReadFourCC(uint32_t* code);
  // Copies count bytes out.
  bool ReadBytes(void* destination, uint64_t count);
  // *bytes := the next count bytes in place, without copying.
  bool ReadPointer(uint64_t count, const uint8_t** bytes);
  bool Skip(uint64_t count);
  // *child := a view of exactly the next size bytes; this view moves past them.
  bool Child(uint64_t size, ByteReader* child);

  // Absolute reads that do not move the position.
  bool ReadU8At(uint64_t offset, uint8_t* value) const;
  bool ReadU16At(uint64_t offset, uint16_t* value) const;
  bool ReadU32At(uint64_t offset, uint32_t* value) const;
  bool ReadU64At(uint64_t offset, uint64_t* value) const;
  bool ReadFourCCAt(uint64_t offset, uint32_t* code) const;

  // False (position unchanged) when position > Size().
  bool Seek(uint64_t position);
  uint64_t Position() const { return position_; }
  uint64_t Size() const { return size_; }
  uint64_t Remaining() const { return size_ - position_; }
  bool HasRoom(uint64_t count) const { return count <= size_ - position_; }
  const uint8_t* Data() const { return data_; }
  const uint8_t* Current() const { return data_ + position_; }

 private:
  bool HasRoomAt(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint64_t ReadBigEndianAt(uint64_t offset, int byteCount) const;
  bool ReadBigEndian(int byteCount, uint64_t* value);
  template <typename T>
  bool ReadNumber(int byteCount, T* value);
  template <typename T>
  bool ReadNumberAt(uint64_t offset, int byteCount, T* value) const;

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};
