// A byte stream over a File, through a window held in two MemoryBuffers.
#pragma once

#include <cstdint>

#include "common/ByteStream.h"
#include "common/File.h"
#include "common/MemoryBuffer.h"

// Read mode (OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ): Read returns a
// pointer into the window; a read the window cannot serve refills it with
// exactly the missing bytes (no read-ahead), so afterwards the file position
// equals the stream position and Seek(-8, FILE_CURRENT) steps back over the
// last 8 bytes delivered. Skip moves over bytes without reading them.
//
// Write mode (OPEN_ALWAYS, GENERIC_WRITE, no sharing; never truncates, bytes
// not overwritten stay): writes gather in a 10 MiB window; a write of
// kDirectWriteBytes or more goes straight to the file after what was
// buffered. Call
// Flush or Close before destroying, which drops buffered bytes.
//
// The stream owns both buffers, and the file it opened itself; a stream
// over a file its caller opened reads it and leaves it open. An open
// failure is not reported: reads then deliver no real data (the file reads
// give S_FALSE).
class FileStream final : public ByteStream {
 public:
  static constexpr uint64_t kWindowBytes = 0xA00000;  // 10 MiB
  static constexpr uint64_t kDirectWriteBytes = 1024 * 1024;

  [[nodiscard]] HRESULT Destroy() override;
  [[nodiscard]] HRESULT Read(uint64_t count, const uint8_t** bytes) override;
  [[nodiscard]] HRESULT ReadInto(uint64_t count, uint8_t* destination, uint64_t* delivered) override;
  [[nodiscard]] HRESULT Write(uint64_t count, const void* source) override;
  // Read mode: skips the window's bytes, then seeks the file past the rest.
  // Write mode: Seek(count, FILE_CURRENT), leaving the file's bytes in place.
  [[nodiscard]] HRESULT Skip(uint64_t count) override;
  [[nodiscard]] HRESULT Seek(int64_t offset, DWORD origin) override;
  [[nodiscard]] HRESULT Rewind() override;
  [[nodiscard]] HRESULT Tell(uint64_t* position) override;
  [[nodiscard]] HRESULT WindowOffset(uint64_t* offset) override;
  [[nodiscard]] HRESULT GetSize(uint64_t* size) override;
  [[nodiscard]] HRESULT Flush() override;
  uint64_t Remaining() override;
  [[nodiscard]] HRESULT Prepare() override;
  [[nodiscard]] HRESULT Close() override;

  bool IsReadMode() const { return readMode_; }

 private:
  friend ByteStreamPtr CreateFileStream(const char* path, bool forReading);
  friend ByteStreamPtr CreateReadStream(File& file);

  FileStream() = default;
  ~FileStream() override = default;
  void Open(const char* path, bool forReading);
  // The first window of a stream over file_, in its mode.
  void BeginWindow(bool forReading);
  void SetWindow(MemoryBuffer* buffer, uint64_t length);
  [[nodiscard]] HRESULT Refill(uint64_t count, uint64_t left);
  [[nodiscard]] HRESULT CopyIntoWindow(uint64_t count, const void* source);
  [[nodiscard]] HRESULT WriteDirect(uint64_t count, const void* source);

  File ownFile_;
  File* file_ = &ownFile_;  // ownFile_, or the caller's
  MemoryBuffer buffer1_;
  MemoryBuffer buffer2_;
  MemoryBuffer* current_ = &buffer1_;  // backs the window
  MemoryBuffer* spare_ = &buffer2_;    // filled by the next refill
  bool windowEmpty_ = true;
  bool readMode_ = false;
};

// A stream on path, for reading or for writing; null when memory runs out.
ByteStreamPtr CreateFileStream(const char* path, bool forReading);
// A read-mode stream over file, which the caller opened (or failed to) and
// keeps open past the stream, for reads of its own afterwards; the stream
// moves its position. Null when memory runs out.
ByteStreamPtr CreateReadStream(File& file);
