#include "framecapture/SourceFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "framecapture/FrameCaptureInterface.h"
#include "platform/RegularFileReader.h"

namespace framecapture {

namespace {

// The size FFmpeg's own file reader buffers; the demuxers' short seeks and
// probes behave as they did over it.
constexpr int kIoBufferBytes = 32768;

// What the AVIOContext reads through.
struct SourceReader {
  platform::RegularFileReader file;
  const SourceInterrupt* interrupt = nullptr;
};

[[nodiscard]] HRESULT OpenFailure(platform::RegularFileReader::OpenResult result) {
  using OpenResult = platform::RegularFileReader::OpenResult;
  switch (result) {
    case OpenResult::kOpened:
      return S_OK;
    case OpenResult::kNotFound:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case OpenResult::kNotRegular:
      return kFrameCaptureNotAFile;
    case OpenResult::kBadName:
      // On Windows the name is converted to UTF-16, which bytes that are no
      // UTF-8 do not survive: they name no file.
      return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    case OpenResult::kAccessDenied:
      break;
  }
  return E_ACCESSDENIED;
}

int ReadSource(void* opaque, uint8_t* buffer, int size) {
  auto* reader = static_cast<SourceReader*>(opaque);
  // The demuxers ask the context's interrupt only between packets; a probe
  // or a resync that reads a whole file in one call is stopped here.
  if (reader->interrupt->ShouldGiveUp()) return AVERROR_EXIT;
  const int64_t got = reader->file.Read(buffer, size > 0 ? static_cast<size_t>(size) : 0);
  if (got < 0) return AVERROR(EIO);
  return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<SourceReader*>(opaque);
  if (whence & AVSEEK_SIZE) return reader->file.Size();
  whence &= ~AVSEEK_FORCE;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  const int64_t position = reader->file.Seek(offset, whence);
  return position < 0 ? AVERROR(EIO) : position;
}

}  // namespace

void SourceIoRelease::operator()(AVIOContext* io) const {
  delete static_cast<SourceReader*>(io->opaque);
  av_freep(&io->buffer);  // FFmpeg may have replaced the buffer it was given
  avio_context_free(&io);
}

HRESULT OpenSourceFile(const char* path, const SourceInterrupt* interrupt, SourceIoOwner* io) {
  std::unique_ptr<SourceReader> reader(new (std::nothrow) SourceReader);
  if (!reader) return E_OUTOFMEMORY;
  reader->interrupt = interrupt;
  const HRESULT opened = OpenFailure(reader->file.Open(path));
  if (FAILED(opened)) return opened;

  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return E_OUTOFMEMORY;
  AVIOContext* context = avio_alloc_context(buffer, kIoBufferBytes, 0, reader.get(), &ReadSource,
                                            nullptr, &SeekSource);
  if (context == nullptr) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  reader.release();  // owned by the context from here on
  io->reset(context);
  return S_OK;
}

}  // namespace framecapture
