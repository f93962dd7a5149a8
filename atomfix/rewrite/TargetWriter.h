// Buffered writes of the atom tree into the open target, around the samples
// already in it.
#pragma once

#include <cstdint>

#include "common/File.h"
#include "common/MemoryBuffer.h"
#include "platform/Win32.h"

// The line a run prints when the target cannot be created, written or closed.
inline constexpr char kCantWriteTargetLine[] = "Can't write to output file";

// Writes from the start of the file, gathering small atoms in one buffer;
// Skip moves over bytes already in the file (the samples). The file stays
// the caller's and must stay open. After a failure every call returns it.
class TargetWriter {
 public:
  static constexpr uint32_t kBufferBytes = 1024 * 1024;

  explicit TargetWriter(File& target) : target_(target) {}
  TargetWriter(const TargetWriter&) = delete;
  TargetWriter& operator=(const TargetWriter&) = delete;

  [[nodiscard]] HRESULT Write(uint64_t count, const void* bytes);
  [[nodiscard]] HRESULT Skip(uint64_t count);
  // Writes what is buffered.
  [[nodiscard]] HRESULT Flush();
  // Where the next byte goes.
  uint64_t Position() const { return position_ + buffered_; }

 private:
  [[nodiscard]] HRESULT WriteAt(uint64_t offset, const uint8_t* bytes, uint64_t count);

  File& target_;
  MemoryBuffer buffer_;
  uint64_t position_ = 0;  // of the buffer's first byte
  uint32_t buffered_ = 0;
  HRESULT failure_ = S_OK;
};
