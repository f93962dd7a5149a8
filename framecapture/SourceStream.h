// A source the component does not open itself: bytes that a client hands
// over through a stream of its own (a shell's IStream), read through an
// AVIOContext as a source file is. The demuxer reads these bytes and no
// others; it gets no name to resolve.
#pragma once

#include <cstdint>
#include <memory>

#include "framecapture/FfmpegOwners.h"
#include "framecapture/SourceInterrupt.h"
#include "platform/Win32.h"

namespace framecapture {

// What a client's stream must do. Its calls are made on the thread that
// opens and decodes the source.
class SourceStream {
 public:
  virtual ~SourceStream() = default;

  // Up to size bytes from the position into buffer; *read: how many, 0 only
  // at the end. A failure when the bytes cannot be had.
  [[nodiscard]] virtual HRESULT Read(uint8_t* buffer, uint32_t size, uint32_t* read) = 0;
  // Moves to offset from origin (SEEK_SET, SEEK_CUR or SEEK_END); *position:
  // the new position from the start.
  [[nodiscard]] virtual HRESULT Seek(int64_t offset, int origin, int64_t* position) = 0;
  // The stream's length in bytes.
  [[nodiscard]] virtual HRESULT Size(int64_t* bytes) = 0;
};

// *io reads stream from its start and seeks in it; it owns the stream from
// then on (also when this fails). Every read asks *interrupt, which must
// outlive the reader, and gives up once it says so. S_OK, the stream's
// failure to move to its start, or E_OUTOFMEMORY.
[[nodiscard]] HRESULT OpenSourceStream(std::unique_ptr<SourceStream> stream, const SourceInterrupt* interrupt,
                                       SourceIoOwner* io);

}  // namespace framecapture
