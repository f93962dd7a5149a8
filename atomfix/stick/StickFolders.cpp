/*
 * Does the file system work behind a run onto the stick, straight through Win32 calls. Folders are
 * made one component at a time, and listings run through one search loop that hands each entry to
 * a callback, on which the search for the largest number taken is built. Nothing is remembered
 * between calls, so an answer holds only for the moment of asking, and a caller that then creates
 * a file must still expect to find the name taken.
 */
#include "atomfix/stick/StickFolders.h"

#include <memory>

#include "atomfix/rewrite/TargetProbe.h"
#include "atomfix/stick/StickNames.h"
#include "common/File.h"
#include "common/PathText.h"
#include "platform/SystemConventions.h"

namespace {

struct SearchCloser {
  void operator()(void* search) const { (void)FindClose(static_cast<HANDLE>(search)); }
};
using ScopedSearch = std::unique_ptr<void, SearchCloser>;

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (platform::IsPathSeparator(folder.back())) return folder + name;
  return folder + platform::kPathSeparator + name;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool NameIsTaken(const std::string& path) {
  // The search sees a link that points nowhere, which still holds its name.
  return FileExists(path.c_str());
}

HRESULT MakeStickFolder(const std::string& root, const char* relative, std::string* made) {
  if (!IsFolder(root)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::string path = root;
  const std::string components = relative;
  size_t start = 0;
  // For "MP_ROOT/100MNV01" the first pass ends at 7 and makes MP_ROOT, the second starts at 8 and
  // makes 100MNV01 inside it. When a later component fails, the folders made before it stay.
  while (start <= components.size()) {
    const size_t end = components.find('/', start);
    const std::string component = components.substr(start, end == std::string::npos ? end : end - start);
    path = JoinPath(path, component);
    if (!CreateDirectoryA(path.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      // Made by an earlier run, or by another one just now.
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return HRESULT_FROM_WIN32(error);
      // The error tells only that the name exists, not what holds it; a file there could not hold
      // the next component.
      if (!IsFolder(path)) return E_ACCESSDENIED;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  *made = path;
  return S_OK;
}

void ForEachEntry(const std::string& pattern, const std::function<void(const WIN32_FIND_DATAA&)>& found) {
  WIN32_FIND_DATAA entry;
  const HANDLE first = FindFirstFileA(pattern.c_str(), &entry);
  if (first == INVALID_HANDLE_VALUE) return;
  // Taken over only after the check, because INVALID_HANDLE_VALUE is not null and would be passed
  // to FindClose. The search is closed even when found throws.
  const ScopedSearch search(first);
  // Each pass overwrites the same entry, so found must copy what it wants to keep.
  do {
    found(entry);
  } while (FindNextFileA(first, &entry));
}

uint32_t LargestNumberIn(const std::string& folder, const char* prefix, const char* videoExtension,
                         const char* thumbnailExtension) {
  uint32_t largest = 0;
  // A thumbnail counts without its video: M4V00007.MP4 beside M4V00012.THM gives 12. Gaps below
  // the largest number are not looked for.
  ForEachEntry(JoinPath(folder, "*"), [&](const WIN32_FIND_DATAA& entry) {
    const uint32_t number = NumberOfName(entry.cFileName, prefix, videoExtension, thumbnailExtension);
    if (number > largest) largest = number;
  });
  return largest;
}

HRESULT FreeBytesOf(const std::string& folder, uint64_t* freeBytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return LastErrorResult();
  *freeBytes = available.QuadPart;
  return S_OK;
}
