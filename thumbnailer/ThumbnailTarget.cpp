#include "thumbnailer/ThumbnailTarget.h"

#include <algorithm>
#include <limits>

#include "common/File.h"
#include "common/ReplacementFile.h"
#include "common/ResultCodes.h"

namespace {

// WriteFile takes 32-bit counts.
[[nodiscard]] HRESULT WriteAll(File& file, const BYTE* data, uint64_t size) {
  constexpr uint64_t kLargestWrite = std::numeric_limits<DWORD>::max() & ~uint64_t{0xFFFF};
  for (uint64_t done = 0; done < size;) {
    const DWORD count = static_cast<DWORD>(std::min(size - done, kLargestWrite));
    RETURN_IF_FAILED(file.Write(data + done, count));
    done += count;
  }
  return S_OK;
}

bool IsExistingRegularFile(const char* target) {
  const DWORD attributes = GetFileAttributesA(target);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         !IsSpecialFile(target);
}

// S_FALSE when the target is not an empty regular file: nothing was written.
[[nodiscard]] HRESULT WriteIntoEmptyFile(const char* target, const BYTE* data, uint64_t size) {
  if (!IsExistingRegularFile(target)) return S_FALSE;
  File file;
  if (FAILED(file.Open(target, OPEN_EXISTING, GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)))
    return S_FALSE;
  uint64_t existing = 0;
  if (FAILED(file.GetSize(&existing)) || existing != 0) return S_FALSE;
  HRESULT result = WriteAll(file, data, size);
  // A failed close can mean that written bytes never reached the disk.
  const HRESULT closed = file.Close();
  if (SUCCEEDED(result)) result = closed;
  if (FAILED(result)) {
    // Truncated on open: the file is empty again, as the client made it.
    File emptied;
    (void)emptied.Open(target, CREATE_ALWAYS, GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  }
  return result;
}

[[nodiscard]] HRESULT ReplaceFile(const char* target, const BYTE* data, uint64_t size) {
  ReplacementFile replacement;
  RETURN_IF_FAILED(replacement.Create(target));
  RETURN_IF_FAILED(WriteAll(replacement.Output(), data, size));
  return replacement.Commit();
}

}  // namespace

HRESULT WriteThumbnailTarget(const char* target, const BYTE* data, uint64_t size) {
  const HRESULT inPlace = WriteIntoEmptyFile(target, data, size);
  if (inPlace != S_FALSE) return inPlace;
  return ReplaceFile(target, data, size);
}
