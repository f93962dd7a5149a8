// The reader under every source's AVIOContext: the component's own, so that
// the demuxer reads the bytes it is handed and never opens anything by name.
// SourceFile opens one over a file, SourceStream over bytes a client hands in.
#pragma once

#include <memory>

#include "framecapture/FfmpegOwners.h"
#include "platform/Win32.h"

namespace framecapture {

// The context's opaque: released with the context (SourceIoRelease), after it.
struct SourceIoReader {
  virtual ~SourceIoReader() = default;
};

// The reader of type Reader that a context's opaque points to.
template <typename Reader>
Reader* ReaderOf(void* opaque) {
  return static_cast<Reader*>(static_cast<SourceIoReader*>(opaque));
}

using SourceIoRead = int (*)(void* opaque, uint8_t* buffer, int size);
using SourceIoSeek = int64_t (*)(void* opaque, int64_t offset, int whence);

// A read-only context over *reader; it owns the reader from then on, also
// when this fails. read and seek get the reader as their opaque, a
// SourceIoReader* (ReaderOf turns it back). S_OK or E_OUTOFMEMORY.
[[nodiscard]] HRESULT MakeSourceIo(std::unique_ptr<SourceIoReader> reader, SourceIoRead read,
                                   SourceIoSeek seek, SourceIoOwner* io);

}  // namespace framecapture
