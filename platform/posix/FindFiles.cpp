// Directory search: FindFirstFileA reports the first entry that matches.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "platform/posix/ErrnoMapping.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/HandleTable.h"
#include "platform/posix/PathParts.h"
#include "platform/posix/WildcardMatch.h"

using platform::Fail;
using platform::HandleEntry;
using platform::HandleKind;
using platform::HandleTable;

namespace {

// Seconds from 1601-01-01, where FILETIME counts from, to 1970-01-01.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ULL;  // 100 ns units
constexpr uint64_t kNanosecondsPerFileTimeUnit = 100;

FILETIME FileTimeFromTimespec(const struct timespec& time) {
  const uint64_t units = (static_cast<uint64_t>(time.tv_sec) + kSecondsFrom1601To1970) *
                             kFileTimeUnitsPerSecond +
                         static_cast<uint64_t>(time.tv_nsec) / kNanosecondsPerFileTimeUnit;
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

// POSIX keeps no creation time in struct stat; the status change time is the
// nearest it has.
void FillFindData(const struct stat& info, const std::string& name, WIN32_FIND_DATAA* data) {
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = platform::AttributesFromMode(info.st_mode);
  data->ftCreationTime = FileTimeFromTimespec(info.st_ctim);
  data->ftLastAccessTime = FileTimeFromTimespec(info.st_atim);
  data->ftLastWriteTime = FileTimeFromTimespec(info.st_mtim);
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  name.copy(data->cFileName, sizeof(data->cFileName) - 1);
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};
using ScopedDirectory = std::unique_ptr<DIR, DirectoryCloser>;

// The entries come in no particular order; the smallest matching name wins,
// so a search gives the same answer on every run and file system.
bool FindSmallestMatch(DIR* directory, const std::string& pattern, std::string* name) {
  bool found = false;
  while (const struct dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!platform::MatchesWildcard(pattern.c_str(), entry->d_name)) continue;
    if (!found || *name > entry->d_name) *name = entry->d_name;
    found = true;
  }
  return found;
}

// A link that points nowhere still is an entry of the folder.
bool StatEntry(DIR* directory, const std::string& name, struct stat* info) {
  const int fd = dirfd(directory);
  return fstatat(fd, name.c_str(), info, 0) == 0 ||
         fstatat(fd, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FindWildcardMatch(const platform::PathParts& search, WIN32_FIND_DATAA* data) {
  const ScopedDirectory directory(opendir(search.folder.c_str()));
  if (!directory) {
    const int error = errno;
    return Fail(error == ENOENT ? ERROR_PATH_NOT_FOUND : platform::Win32ErrorFromErrno(error));
  }
  std::string name;
  struct stat info;
  if (!FindSmallestMatch(directory.get(), search.name, &name)) return Fail(ERROR_FILE_NOT_FOUND);
  if (!StatEntry(directory.get(), name, &info)) return platform::FailFromErrno(errno);
  FillFindData(info, name, data);
  return true;
}

// Without wildcards the path names one entry, a folder included, as on Windows.
bool FindExactEntry(const char* path, const platform::PathParts& search, WIN32_FIND_DATAA* data) {
  struct stat info;
  if (stat(path, &info) != 0 && lstat(path, &info) != 0) {
    return platform::FailFromErrnoForPath(errno, path);
  }
  FillFindData(info, search.name, data);
  return true;
}

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (fileName == nullptr || findData == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (fileName[0] == '\0') {
    Fail(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const platform::PathParts search = platform::SplitPath(fileName);
  const bool found = platform::HasWildcard(search.name.c_str())
                         ? FindWildcardMatch(search, findData)
                         : FindExactEntry(fileName, search, findData);
  if (!found) return INVALID_HANDLE_VALUE;
  const HANDLE handle = HandleTable::Add(HandleEntry{HandleKind::kFindSearch, -1, false, false});
  if (handle == nullptr) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL WINAPI FindClose(HANDLE findFile) {
  HandleEntry entry;
  if (!HandleTable::Remove(findFile, HandleKind::kFindSearch, &entry)) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  return TRUE;
}
