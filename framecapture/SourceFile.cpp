#include "framecapture/SourceFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/SourceIo.h"
#include "platform/RegularFileReader.h"

namespace framecapture {

namespace {

// What the AVIOContext reads through.
struct SourceReader final : SourceIoReader {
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
  auto* reader = ReaderOf<SourceReader>(opaque);
  // The demuxers ask the context's interrupt only between packets; a probe
  // or a resync that reads a whole file in one call is stopped here.
  if (reader->interrupt->ShouldGiveUp()) return AVERROR_EXIT;
  const int64_t got = reader->file.Read(buffer, size > 0 ? static_cast<size_t>(size) : 0);
  if (got < 0) return AVERROR(EIO);
  return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* reader = ReaderOf<SourceReader>(opaque);
  if (whence & AVSEEK_SIZE) return reader->file.Size();
  whence &= ~AVSEEK_FORCE;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  const int64_t position = reader->file.Seek(offset, whence);
  return position < 0 ? AVERROR(EIO) : position;
}

}  // namespace

HRESULT OpenSourceFile(const char* path, const SourceInterrupt* interrupt, SourceIoOwner* io) {
  std::unique_ptr<SourceReader> reader(new (std::nothrow) SourceReader);
  if (!reader) return E_OUTOFMEMORY;
  reader->interrupt = interrupt;
  const HRESULT opened = OpenFailure(reader->file.Open(path));
  if (FAILED(opened)) return opened;

  return MakeSourceIo(std::move(reader), &ReadSource, &SeekSource, io);
}

}  // namespace framecapture
