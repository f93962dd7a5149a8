// The sequential byte-stream interface: reads deliver pointers into a
// window of memory, writes are gathered in it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Win32.h"

// The window of a stream: start <= position <= end, end = start + length.
struct WindowCursor {
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  uint8_t* position = nullptr;
  uint64_t length = 0;
};

// Streams live on the heap and are destroyed through Destroy (ByteStreamPtr
// does that); callers hold them by pointer only.
class ByteStream {
 public:
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Destroys and frees the stream without flushing buffered bytes; returns 0.
  [[nodiscard]] virtual HRESULT Destroy() = 0;
  // *bytes := the next count bytes, valid until the next operation on the
  // stream. Near the end of the data it may deliver fewer than count bytes
  // and still succeed; the caller checks sizes against Remaining/GetSize.
  [[nodiscard]] virtual HRESULT Read(uint64_t count, const uint8_t** bytes) = 0;
  // Copies the next count bytes into destination, which holds count bytes;
  // near the end of the data fewer (*delivered says how many). Unlike Read
  // it needs no window of count bytes, so a large block is held once, in
  // destination.
  [[nodiscard]] virtual HRESULT ReadInto(uint64_t count, uint8_t* destination, uint64_t* delivered) = 0;
  // Buffers or writes count bytes of source.
  [[nodiscard]] virtual HRESULT Write(uint64_t count, const void* source) = 0;
  // Moves forward count bytes without delivering them.
  [[nodiscard]] virtual HRESULT Skip(uint64_t count) = 0;
  // Flushes, then moves the position; origin FILE_BEGIN/CURRENT/END. A
  // failed flush of a write-mode stream is the result, and the position
  // does not move.
  [[nodiscard]] virtual HRESULT Seek(int64_t offset, DWORD origin) = 0;
  // Seek(0, FILE_BEGIN).
  [[nodiscard]] virtual HRESULT Rewind() = 0;
  // The logical stream position (buffered bytes included). Always S_OK.
  [[nodiscard]] virtual HRESULT Tell(uint64_t* position) = 0;
  // position - start of the window. S_OK.
  [[nodiscard]] virtual HRESULT WindowOffset(uint64_t* offset) = 0;
  [[nodiscard]] virtual HRESULT GetSize(uint64_t* size) = 0;
  // Writes the buffered bytes.
  [[nodiscard]] virtual HRESULT Flush() = 0;
  // GetSize - Tell, a failing query counting as 0.
  virtual uint64_t Remaining() = 0;
  // Readies the stream for use; S_OK.
  [[nodiscard]] virtual HRESULT Prepare() = 0;
  // Flush, then closes the file; the first failure of the two (a
  // read-mode stream's flush does not count), else S_OK.
  [[nodiscard]] virtual HRESULT Close() = 0;

  const WindowCursor& Cursor() const { return cursor_; }

 protected:
  ByteStream() = default;
  virtual ~ByteStream() = default;

  WindowCursor cursor_;
};

struct ByteStreamDestroyer {
  void operator()(ByteStream* stream) const {
    if (stream != nullptr) stream->Destroy();
  }
};
// The owner of a stream: destroys it (without flushing) when it goes.
using ByteStreamPtr = std::unique_ptr<ByteStream, ByteStreamDestroyer>;
