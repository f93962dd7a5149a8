#include "framecapture/SourceIo.h"

namespace framecapture {

namespace {

// The size FFmpeg's own file reader buffers; the demuxers' short seeks and
// probes behave as they did over it.
constexpr int kIoBufferBytes = 32768;

}  // namespace

void SourceIoRelease::operator()(AVIOContext* io) const {
  delete static_cast<SourceIoReader*>(io->opaque);
  av_freep(&io->buffer);  // FFmpeg may have replaced the buffer it was given
  avio_context_free(&io);
}

HRESULT MakeSourceIo(std::unique_ptr<SourceIoReader> reader, SourceIoRead read, SourceIoSeek seek,
                     SourceIoOwner* io) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return E_OUTOFMEMORY;
  AVIOContext* context = avio_alloc_context(buffer, kIoBufferBytes, 0, reader.get(), read, nullptr, seek);
  if (context == nullptr) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  (void)reader.release();  // owned by the context from here on
  io->reset(context);
  return S_OK;
}

}  // namespace framecapture
