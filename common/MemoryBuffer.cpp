#include "common/MemoryBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The heap request is a 32-bit size: a larger request must fail rather
// than silently obtain a truncated block that later copies would overrun.
constexpr uint64_t kLargestAllocation = 0xFFFFFFFFu;

}  // namespace

MemoryBuffer::~MemoryBuffer() { (void)Free(); }  // always S_OK

HRESULT MemoryBuffer::Init() {
  block_ = nullptr;
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
  granularity_ = 1;
  alignment_ = 4;
  return S_OK;
}

HRESULT MemoryBuffer::Free() {
  if (block_ != nullptr) {
    std::free(block_);
    block_ = nullptr;
    data_ = nullptr;
  }
  return S_OK;
}

HRESULT MemoryBuffer::Copy(void* destination, const void* source, uint64_t count) {
  if (count != 0) std::memcpy(destination, source, static_cast<size_t>(count));
  return S_OK;
}

HRESULT MemoryBuffer::Resize(uint64_t size, bool zeroFill, bool keep) {
  if (size <= capacity_) {
    if (data_ == nullptr) return E_UNEXPECTED;
    if (!keep && zeroFill) std::memset(data_, 0, static_cast<size_t>(size));
    return S_FALSE;
  }
  const uint64_t slack = static_cast<uint64_t>(alignment_) - 1;
  // Checked before rounding so that neither the rounding nor the slack can wrap.
  if (size > kLargestAllocation - slack) return E_OUTOFMEMORY;
  if (size % granularity_ != 0) size = (size / granularity_ + 1) * granularity_;
  if (size > kLargestAllocation - slack) return E_OUTOFMEMORY;
  const uint64_t allocation = size + slack;

  void* block = std::malloc(static_cast<size_t>(allocation));
  if (block == nullptr) return E_OUTOFMEMORY;
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  const uintptr_t aligned = (address + slack) & ~static_cast<uintptr_t>(slack);
  uint8_t* newData = reinterpret_cast<uint8_t*>(aligned);
  // With the heap's own alignment the offset is 0; a larger alignment
  // shortens the capacity so that all of it stays inside the block.
  const uint64_t newCapacity = allocation - (aligned - address);

  if (keep) {
    if (data_ != nullptr && capacity_ != 0) std::memcpy(newData, data_, static_cast<size_t>(capacity_));
    if (zeroFill) std::memset(newData + capacity_, 0, static_cast<size_t>(newCapacity - capacity_));
  } else if (zeroFill) {
    std::memset(newData, 0, static_cast<size_t>(newCapacity));
  }
  std::free(block_);
  block_ = block;
  data_ = newData;
  capacity_ = newCapacity;
  return S_OK;
}

HRESULT MemoryBuffer::Assign(uint64_t size, const void* source) {
  if (source == nullptr) return E_INVALIDARG;
  const HRESULT resized = Resize(size, false, false);
  size_ = size;
  if (FAILED(resized)) return resized;
  return Copy(data_, source, size);
}

HRESULT MemoryBuffer::WriteAt(uint64_t offset, uint64_t count, const void* source) {
  if (source == nullptr) return E_INVALIDARG;
  // A wrapped end would pass the resize with a small block and then copy far
  // outside it.
  if (count > UINT64_MAX - offset) return E_OUTOFMEMORY;
  const HRESULT resized = Resize(offset + count, false, true);
  size_ = offset + count;
  if (FAILED(resized)) return resized;
  return Copy(data_ + offset, source, count);
}

HRESULT MemoryBuffer::CopyOut(void* destination, uint64_t count) {
  const uint64_t n = (count != 0 && count < capacity_) ? count : capacity_;
  if (destination == nullptr || data_ == nullptr || n == 0) return E_FAIL;
  return Copy(destination, data_, n);
}

HRESULT MemoryBuffer::Clear() {
  Free();
  capacity_ = 0;
  size_ = 0;
  return S_OK;
}

void MemoryBuffer::Swap(MemoryBuffer& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
  std::swap(size_, other.size_);
  std::swap(granularity_, other.granularity_);
  std::swap(alignment_, other.alignment_);
}
