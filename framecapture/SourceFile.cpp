#include "framecapture/SourceFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/SourceIo.h"

namespace framecapture {

namespace {

// What the AVIOContext reads through.
struct SourceReader final : SourceIoReader {
  std::filebuf file;
  const SourceInterrupt* interrupt = nullptr;
  int64_t size = 0;
};

// Windows limits a plain path to MAX_PATH units, also where a relative path
// becomes one as long once the current folder is put before it; the
// extended form has no such limit. Elsewhere the path is used as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path) {
#ifdef _WIN32
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::wstring text = full.native();
  if (text.size() < MAX_PATH || text.rfind(L"\\\\?\\", 0) == 0) return full;
  if (text.rfind(L"\\\\", 0) == 0) return std::filesystem::path(L"\\\\?\\UNC\\" + text.substr(2));
  return std::filesystem::path(L"\\\\?\\" + text);
#else
  return path;
#endif
}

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
  auto* reader = ReaderOf<SourceReader>(opaque);
  // The demuxers ask the context's interrupt only between packets; a probe
  // or a resync that reads a whole file in one call is stopped here.
  if (reader->interrupt->ShouldGiveUp()) return AVERROR_EXIT;
  const std::streamsize got = reader->file.sgetn(reinterpret_cast<char*>(buffer), size);
  return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
  auto* reader = ReaderOf<SourceReader>(opaque);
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

HRESULT OpenSourceFile(const char* path, const SourceInterrupt* interrupt, SourceIoOwner* io) {
  std::filesystem::path file;
  try {
    file = SystemPath(std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path))));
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

  return MakeSourceIo(std::move(reader), &ReadSource, &SeekSource, io);
}

}  // namespace framecapture
