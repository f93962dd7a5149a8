#include "common/ByteWriter.h"

#include <cstring>

#include "common/FourCC.h"
#include "common/MemoryBuffer.h"

ByteWriter::ByteWriter(MemoryBuffer* buffer) : buffer_(buffer) { ok_ = buffer_ != nullptr; }

const uint8_t* ByteWriter::Data() const { return buffer_ != nullptr ? buffer_->Data() : nullptr; }

// Room for count more bytes at Size(), or null (and the writer failed).
uint8_t* ByteWriter::Reserve(uint64_t count) {
  if (!ok_) return nullptr;
  if (count > UINT64_MAX - size_) {
    ok_ = false;
    return nullptr;
  }
  const uint64_t needed = size_ + count;
  if (needed > buffer_->Capacity() || buffer_->Data() == nullptr) {
    // Doubling keeps a long run of small appends linear; the buffer itself
    // grows by exact request only.
    uint64_t request = buffer_->Capacity() * 2;
    if (request < needed) request = needed;
    if (request < 64) request = 64;
    if (FAILED(buffer_->Resize(request, ResizeFlags::kKeep)) &&
        FAILED(buffer_->Resize(needed, ResizeFlags::kKeep))) {
      ok_ = false;
      return nullptr;
    }
  }
  uint8_t* at = buffer_->Data() + size_;
  size_ = needed;
  return at;
}

bool ByteWriter::WriteBigEndian(uint64_t value, int byteCount) {
  uint8_t* at = Reserve(static_cast<uint64_t>(byteCount));
  if (at == nullptr) return false;
  StoreBigEndian(at, value, byteCount);
  return true;
}

bool ByteWriter::WriteU8(uint8_t value) { return WriteBigEndian(value, 1); }
bool ByteWriter::WriteU16(uint16_t value) { return WriteBigEndian(value, 2); }
bool ByteWriter::WriteU24(uint32_t value) { return WriteBigEndian(value & 0xFFFFFFu, 3); }
bool ByteWriter::WriteU32(uint32_t value) { return WriteBigEndian(value, 4); }
bool ByteWriter::WriteU64(uint64_t value) { return WriteBigEndian(value, 8); }

bool ByteWriter::WriteFourCC(uint32_t code) {
  uint8_t* at = Reserve(4);
  if (at == nullptr) return false;
  FourCCToBytes(code, at);
  return true;
}

bool ByteWriter::WriteBytes(const void* source, uint64_t count) {
  // A null source is accepted with a count of 0 only.
  if (count != 0 && source == nullptr) {
    ok_ = false;
    return false;
  }
  uint8_t* at = Reserve(count);
  if (at == nullptr) return false;
  if (count != 0) std::memcpy(at, source, static_cast<size_t>(count));
  return true;
}

bool ByteWriter::WriteZeros(uint64_t count) {
  uint8_t* at = Reserve(count);
  if (at == nullptr) return false;
  if (count != 0) std::memset(at, 0, static_cast<size_t>(count));
  return true;
}

bool ByteWriter::BeginAtom(uint32_t type) {
  // Tested before the header is written, so a refused atom adds no bytes and atomStarts_ is not
  // overrun.
  if (ok_ && depth_ == kMaxDepth) ok_ = false;
  if (!ok_) return false;
  const uint64_t start = size_;
  if (!WriteU32(0) || !WriteFourCC(type)) return false;
  atomStarts_[depth_++] = start;
  return true;
}

bool ByteWriter::EndAtom() {
  if (ok_ && depth_ == 0) ok_ = false;
  if (!ok_) return false;
  const uint64_t start = atomStarts_[--depth_];
  const uint64_t atomSize = size_ - start;
  // A 32-bit size field cannot describe it; a silently wrapped size would
  // corrupt the file.
  if (atomSize > UINT32_MAX) {
    ok_ = false;
    return false;
  }
  // The address is computed afresh from the offset, since growth may have moved the block. An atom
  // begun at 100 with size_ now 120 gets 20, its 8 header bytes included.
  StoreBigEndian(buffer_->Data() + start, atomSize, 4);
  return true;
}

bool ByteWriter::PutU32At(uint64_t offset, uint32_t value) {
  // A patch outside the written bytes returns false but leaves ok_ as it was.
  return ok_ && ::PutU32At(buffer_->Data(), size_, offset, value);
}

bool PutU8At(uint8_t* data, uint64_t size, uint64_t offset, uint8_t value) {
  return PutBigEndianAt(data, size, offset, value, 1);
}
bool PutU16At(uint8_t* data, uint64_t size, uint64_t offset, uint16_t value) {
  return PutBigEndianAt(data, size, offset, value, 2);
}
bool PutU64At(uint8_t* data, uint64_t size, uint64_t offset, uint64_t value) {
  return PutBigEndianAt(data, size, offset, value, 8);
}
bool PutFourCCAt(uint8_t* data, uint64_t size, uint64_t offset, uint32_t code) {
  if (data == nullptr || !FitsAt(size, offset, 4)) return false;
  FourCCToBytes(code, data + offset);
  return true;
}
