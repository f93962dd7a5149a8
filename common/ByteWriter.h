// Big-endian appends into a MemoryBuffer, with atom sizes patched on close,
// and bounds-checked in-place patches of raw bytes.
#pragma once

#include <cstdint>

class MemoryBuffer;

// Appends at Size() from offset 0 of the buffer, growing it with its
// contents kept (geometrically, so many small appends stay cheap). The
// buffer's capacity holds slack beyond Size(); only Size() bytes count.
// Failures are sticky: after one failed write (out of memory, an EndAtom
// without BeginAtom, an atom over 4 GiB, nesting deeper than kMaxDepth)
// every further write fails and Ok() is false. Nothing throws.
class ByteWriter {
 public:
  static constexpr int kMaxDepth = 32;

  // The buffer must outlive the writer; it is written from offset 0.
  explicit ByteWriter(MemoryBuffer* buffer);

  bool WriteU8(uint8_t value);
  bool WriteU16(uint16_t value);
  bool WriteU24(uint32_t value);
  bool WriteU32(uint32_t value);
  bool WriteU64(uint64_t value);
  // Four bytes in file order (see FourCC.h).
  bool WriteFourCC(uint32_t code);
  bool WriteBytes(const void* source, uint64_t count);
  bool WriteZeros(uint64_t count);

  // Writes a 32-bit size placeholder and the type; EndAtom fills the size
  // of everything written since, header included.
  bool BeginAtom(uint32_t type);
  bool EndAtom();
  int OpenAtoms() const { return depth_; }

  // Patch bytes already written; false outside [0, Size()).
  bool PutU32At(uint64_t offset, uint32_t value);

  bool Ok() const { return ok_; }
  uint64_t Size() const { return size_; }
  const uint8_t* Data() const;

 private:
  uint8_t* Reserve(uint64_t count);
  bool WriteBigEndian(uint64_t value, int byteCount);

  MemoryBuffer* buffer_;  // not owned
  uint64_t size_ = 0;
  uint64_t atomStarts_[kMaxDepth] = {};
  int depth_ = 0;
  bool ok_ = true;
};

// In-place big-endian stores into data[0, size); false (nothing written)
// when the field does not lie wholly inside. Inline: the rewrite fills a
// chunk offset per sample with PutU32At.
inline bool FitsAt(uint64_t size, uint64_t offset, uint64_t count) {
  return offset <= size && count <= size - offset;
}
inline void StoreBigEndian(uint8_t* at, uint64_t value, int byteCount) {
  for (int i = byteCount - 1; i >= 0; --i) {
    at[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}
inline bool PutBigEndianAt(uint8_t* data, uint64_t size, uint64_t offset, uint64_t value, int byteCount) {
  if (data == nullptr || !FitsAt(size, offset, static_cast<uint64_t>(byteCount))) return false;
  StoreBigEndian(data + offset, value, byteCount);
  return true;
}
bool PutU8At(uint8_t* data, uint64_t size, uint64_t offset, uint8_t value);
bool PutU16At(uint8_t* data, uint64_t size, uint64_t offset, uint16_t value);
inline bool PutU32At(uint8_t* data, uint64_t size, uint64_t offset, uint32_t value) {
  return PutBigEndianAt(data, size, offset, value, 4);
}
bool PutU64At(uint8_t* data, uint64_t size, uint64_t offset, uint64_t value);
// Four bytes in file order.
bool PutFourCCAt(uint8_t* data, uint64_t size, uint64_t offset, uint32_t code);
