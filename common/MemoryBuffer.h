// The one growable, aligned block of memory: atom bytes, string text and
// stream windows all live in one.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

// What Resize does with the bytes around a request; the flags combine with |.
enum class ResizeFlags : uint8_t {
  kDiscard = 0,   // the old bytes may go, new bytes are left as they come
  kZeroFill = 1,  // zeroes what is not kept
  kKeep = 2,      // a new block starts with the old block's bytes
};
constexpr ResizeFlags operator|(ResizeFlags a, ResizeFlags b) {
  return static_cast<ResizeFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasFlag(ResizeFlags flags, ResizeFlags flag) {
  return (static_cast<uint8_t>(flags) & static_cast<uint8_t>(flag)) != 0;
}

// A buffer owns its block and releases it when destroyed. It never shrinks;
// growth is by exact request rounded up to the granularity. The recorded
// capacity includes the alignment slack (alignment 4: a request of 10 bytes
// gives capacity 13), and all of it lies inside the block.
class MemoryBuffer {
 public:
  MemoryBuffer() = default;
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;
  ~MemoryBuffer();

  // Makes room for at least size bytes at Data().
  //   size <= capacity: E_UNEXPECTED when there is no block, else S_FALSE
  //     (zeroes the first size bytes with kZeroFill and without kKeep).
  //   otherwise: a new block; kKeep copies the old capacity's bytes over,
  //     kZeroFill zeroes the new bytes (all of them without kKeep). S_OK.
  //   E_OUTOFMEMORY leaves the buffer as it was; so does a request that does
  //     not fit a 32-bit allocation size.
  [[nodiscard]] HRESULT Resize(uint64_t size, ResizeFlags flags);
  // Resize(size, kDiscard) then copies size bytes from source.
  // Null source: E_INVALIDARG. Records size even when the resize failed.
  [[nodiscard]] HRESULT Assign(uint64_t size, const void* source);
  // Resize(offset + count, kKeep) then copies count bytes to Data() + offset.
  // Null source: E_INVALIDARG; an offset + count that overflows: E_OUTOFMEMORY.
  [[nodiscard]] HRESULT WriteAt(uint64_t offset, uint64_t count, const void* source);
  // Releases the block; capacity and size become 0: gives the memory back,
  // keeps the object.
  void Clear();

  uint8_t* Data() const { return data_; }
  uint64_t Capacity() const { return capacity_; }
  uint64_t Size() const { return size_; }
  uint64_t Granularity() const { return granularity_; }
  int32_t Alignment() const { return alignment_; }
  // Set by the owner right after construction. granularity >= 1; alignment
  // a power of two.
  void SetGranularity(uint64_t granularity) { granularity_ = granularity; }
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }
  // Exchanges everything, blocks included (lets owners of buffers move).
  void Swap(MemoryBuffer& other) noexcept;

 private:
  void* block_ = nullptr;    // what malloc returned; what is released
  uint8_t* data_ = nullptr;  // first aligned address in block_
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;  // last Assign/WriteAt byte count; informational
  uint64_t granularity_ = 1;
  int32_t alignment_ = 4;
};
