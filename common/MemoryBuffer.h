// The one growable, aligned block of memory: atom bytes, string text and
// stream windows all live in one.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

// A buffer owns its block and releases it when destroyed. It never shrinks;
// growth is by exact request rounded up to the granularity. The recorded
// capacity includes the alignment slack (alignment 4: a request of 10 bytes
// gives capacity 13), and all of it lies inside the block.
//
// The virtual operations keep their table order (Init ... Clear); the
// destructor is declared after them.
class MemoryBuffer {
 public:
  MemoryBuffer() = default;
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;

  // Sets every member to its initial value without releasing a block; only
  // meaningful on a buffer that holds no memory.
  [[nodiscard]] virtual HRESULT Init();
  // Releases the block; capacity and size stay as they were, so afterwards a
  // Resize within that stale capacity fails with E_UNEXPECTED.
  [[nodiscard]] virtual HRESULT Free();
  // Plain memory copy between caller addresses; members not involved.
  [[nodiscard]] virtual HRESULT Copy(void* destination, const void* source, uint64_t count);
  // Makes room for at least size bytes at Data().
  //   size <= capacity: E_UNEXPECTED when there is no block, else S_FALSE
  //     (zeroes the first size bytes when zeroFill is on and keep is off).
  //   otherwise: a new block; keep copies the old capacity's bytes over,
  //     zeroFill zeroes the new bytes (all of them without keep). S_OK.
  //   E_OUTOFMEMORY leaves the buffer as it was; so does a request that does
  //     not fit a 32-bit allocation size.
  [[nodiscard]] virtual HRESULT Resize(uint64_t size, bool zeroFill, bool keep);
  // Resize(size, no zeroFill, no keep) then copies size bytes from source.
  // Null source: E_INVALIDARG. Records size even when the resize failed.
  [[nodiscard]] virtual HRESULT Assign(uint64_t size, const void* source);
  // Resize(offset + count, keep) then copies count bytes to Data() + offset.
  // Null source: E_INVALIDARG; an offset + count that overflows: E_OUTOFMEMORY.
  [[nodiscard]] virtual HRESULT WriteAt(uint64_t offset, uint64_t count, const void* source);
  // Copies min(count, capacity) bytes (count 0: the whole capacity) from
  // Data(); E_FAIL when there is nothing to copy or nowhere to copy it.
  [[nodiscard]] virtual HRESULT CopyOut(void* destination, uint64_t count);
  // Free, then capacity and size become 0: gives the memory back, keeps the object.
  [[nodiscard]] virtual HRESULT Clear();

  virtual ~MemoryBuffer();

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
  void* block_ = nullptr;     // what malloc returned; what is released
  uint8_t* data_ = nullptr;   // first aligned address in block_
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;         // last Assign/WriteAt byte count; informational
  uint64_t granularity_ = 1;
  int32_t alignment_ = 4;
};
