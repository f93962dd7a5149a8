#include "common/MemoryBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The heap request is a 32-bit size: a larger request must fail rather
// than silently obtain a truncated block that later copies would overrun.
constexpr uint64_t kLargestAllocation = 0xFFFFFFFFu;

}  // namespace

MemoryBuffer::~MemoryBuffer() { std::free(block_); }

HRESULT MemoryBuffer::Resize(uint64_t size, ResizeFlags flags) {
  const bool keep = HasFlag(flags, ResizeFlags::kKeep);
  const bool zeroFill = HasFlag(flags, ResizeFlags::kZeroFill);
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
  const HRESULT resized = Resize(size, ResizeFlags::kDiscard);
  size_ = size;
  if (FAILED(resized)) return resized;
  if (size != 0) std::memcpy(data_, source, static_cast<size_t>(size));
  return S_OK;
}

HRESULT MemoryBuffer::WriteAt(uint64_t offset, uint64_t count, const void* source) {
  if (source == nullptr) return E_INVALIDARG;
  // A wrapped end would pass the resize with a small block and then copy far
  // outside it.
  if (count > UINT64_MAX - offset) return E_OUTOFMEMORY;
  const HRESULT resized = Resize(offset + count, ResizeFlags::kKeep);
  size_ = offset + count;
  if (FAILED(resized)) return resized;
  if (count != 0) std::memcpy(data_ + offset, source, static_cast<size_t>(count));
  return S_OK;
}

void MemoryBuffer::Clear() {
  std::free(block_);
  block_ = nullptr;
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

void MemoryBuffer::Swap(MemoryBuffer& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
  std::swap(size_, other.size_);
  std::swap(granularity_, other.granularity_);
  std::swap(alignment_, other.alignment_);
}
