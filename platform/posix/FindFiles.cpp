// Directory search: FindFirstFileA reports the first entry that matches,
// FindNextFileA the ones after it, in the order of their names.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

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
  const uint64_t units =
      (static_cast<uint64_t>(time.tv_sec) + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond +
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

// The entries come in no particular order; sorted by name, a search gives
// the same answers in the same order on every run and file system.
std::vector<std::string> SortedMatches(DIR* directory, const std::string& pattern) {
  std::vector<std::string> names;
  while (const struct dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!platform::MatchesWildcard(pattern.c_str(), entry->d_name)) continue;
    names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a search still has to report: the folder and the names after the
// one reported last. Kept beside the handle table, which holds no state of
// a search.
struct SearchState {
  std::string folder;
  std::vector<std::string> names;
  size_t next = 0;
};

std::mutex searchesMutex;
std::map<HANDLE, SearchState>& Searches() {
  static std::map<HANDLE, SearchState> searches;
  return searches;
}

// A link that points nowhere still is an entry of the folder.
bool StatEntry(DIR* directory, const std::string& name, struct stat* info) {
  const int fd = dirfd(directory);
  return fstatat(fd, name.c_str(), info, 0) == 0 || fstatat(fd, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Fills data with the first name of names that can still be looked at (a
// name removed since the folder was read is passed over) and moves *next
// past it; ERROR_NO_MORE_FILES when none is left.
bool ReportNextEntry(const std::string& folder, const std::vector<std::string>& names, size_t* next,
                     WIN32_FIND_DATAA* data) {
  const ScopedDirectory directory(opendir(folder.c_str()));
  if (!directory) return platform::FailFromErrno(errno);
  while (*next < names.size()) {
    const std::string& name = names[(*next)++];
    struct stat info;
    if (!StatEntry(directory.get(), name, &info)) continue;
    FillFindData(info, name, data);
    return true;
  }
  return Fail(ERROR_NO_MORE_FILES);
}

bool FindWildcardMatches(const platform::PathParts& search, WIN32_FIND_DATAA* data, SearchState* state) {
  const ScopedDirectory directory(opendir(search.folder.c_str()));
  if (!directory) {
    const int error = errno;
    return Fail(error == ENOENT ? ERROR_PATH_NOT_FOUND : platform::Win32ErrorFromErrno(error));
  }
  state->folder = search.folder;
  state->names = SortedMatches(directory.get(), search.name);
  if (state->names.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  if (!ReportNextEntry(state->folder, state->names, &state->next, data)) {
    return GetLastError() == ERROR_NO_MORE_FILES ? Fail(ERROR_FILE_NOT_FOUND) : FALSE;
  }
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
  SearchState state;
  const bool found = platform::HasWildcard(search.name.c_str())
                         ? FindWildcardMatches(search, findData, &state)
                         : FindExactEntry(fileName, search, findData);
  if (!found) return INVALID_HANDLE_VALUE;
  const HANDLE handle = HandleTable::Add(HandleEntry{HandleKind::kFindSearch, -1, false, false});
  if (handle == nullptr) {
    Fail(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  const std::lock_guard<std::mutex> lock(searchesMutex);
  Searches()[handle] = std::move(state);
  return handle;
}

BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
  HandleEntry entry;
  if (!HandleTable::Find(findFile, HandleKind::kFindSearch, &entry)) return Fail(ERROR_INVALID_HANDLE);
  if (findData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Searches are few and short: the lock is held over the look at the entry.
  const std::lock_guard<std::mutex> lock(searchesMutex);
  const auto found = Searches().find(findFile);
  if (found == Searches().end()) return Fail(ERROR_NO_MORE_FILES);
  SearchState& state = found->second;
  if (state.next >= state.names.size()) return Fail(ERROR_NO_MORE_FILES);
  return ReportNextEntry(state.folder, state.names, &state.next, findData) ? TRUE : FALSE;
}

BOOL WINAPI FindClose(HANDLE findFile) {
  HandleEntry entry;
  if (!HandleTable::Remove(findFile, HandleKind::kFindSearch, &entry)) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  const std::lock_guard<std::mutex> lock(searchesMutex);
  Searches().erase(findFile);
  return TRUE;
}
