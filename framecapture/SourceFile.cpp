#include "framecapture/SourceFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "framecapture/FrameCaptureInterface.h"
#include "platform/PathForms.h"

namespace framecapture {

namespace {

// The size FFmpeg's own file reader buffers; the demuxers' short seeks and
// probes behave as they did over it.
constexpr int kIoBufferBytes = 32768;

// What the AVIOContext reads through.
struct SourceReader {
  std::filebuf file;
  const SourceInterrupt* interrupt = nullptr;
  int64_t size = 0;
};

[[nodiscard]] HRESULT CheckRegularFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return S_OK;
    case std::filesystem::file_type::not_found:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case std::filesystem::file_type::directory:
    case std::filesystem::file_type::none:  // could not be examined
      return E_ACCESSDENIED;
    default:
      return kFrameCaptureNotAFile;
  }
}

int ReadSource(void* opaque, uint8_t* buffer, int size) {
  auto* reader = static_cast<SourceReader*>(opaque);
  // The demuxers ask the context's interrupt only between packets; a probe
  // or a resync that reads a whole file in one call is stopped here.
  if (reader->interrupt->ShouldGiveUp()) return AVERROR_EXIT;
  const std::streamsize got = reader->file.sgetn(reinterpret_cast<char*>(buffer), size);
  return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<SourceReader*>(opaque);
  if (whence & AVSEEK_SIZE) return reader->size;
  std::ios_base::seekdir direction;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      direction = std::ios_base::beg;
      break;
    case SEEK_CUR:
      direction = std::ios_base::cur;
      break;
    case SEEK_END:
      direction = std::ios_base::end;
      break;
    default:
      return AVERROR(EINVAL);
  }
  const std::streampos position = reader->file.pubseekoff(offset, direction, std::ios_base::in);
  if (position == std::streampos(std::streamoff(-1))) return AVERROR(EIO);
  return static_cast<int64_t>(std::streamoff(position));
}

}  // namespace

void SourceIoRelease::operator()(AVIOContext* io) const {
  delete static_cast<SourceReader*>(io->opaque);
  av_freep(&io->buffer);  // FFmpeg may have replaced the buffer it was given
  avio_context_free(&io);
}

HRESULT OpenSourceFile(const char* path, const SourceInterrupt* interrupt, SourceIoOwner* io) {
  std::filesystem::path file;
  try {
    file = platform::ExtendedLengthPath(std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path))));
  } catch (const std::system_error&) {
    // On Windows the name is converted to UTF-16, which bytes that are no
    // UTF-8 do not survive: they name no file.
    return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Asked of the name just before the open: the open of anything but a
  // regular file could already block.
  const HRESULT kind = CheckRegularFile(file);
  if (FAILED(kind)) return kind;

  std::unique_ptr<SourceReader> reader(new (std::nothrow) SourceReader);
  if (!reader) return E_OUTOFMEMORY;
  reader->interrupt = interrupt;
  if (reader->file.open(file, std::ios_base::in | std::ios_base::binary) == nullptr)
    return E_ACCESSDENIED;
  const std::streampos end = reader->file.pubseekoff(0, std::ios_base::end, std::ios_base::in);
  if (end == std::streampos(std::streamoff(-1)) ||
      reader->file.pubseekpos(0, std::ios_base::in) != std::streampos(0))
    return E_ACCESSDENIED;
  reader->size = static_cast<int64_t>(std::streamoff(end));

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
