// What names a file independently of the path that reached it.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/ErrnoMapping.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/HandleTable.h"

BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  platform::HandleEntry entry;
  if (!platform::HandleTable::Find(file, platform::HandleKind::kFile, &entry)) {
    return platform::Fail(ERROR_INVALID_HANDLE);
  }
  if (information == nullptr) return platform::Fail(ERROR_INVALID_PARAMETER);
  struct stat status;
  if (fstat(entry.fd, &status) != 0) return platform::FailFromErrno(errno);

  const uint64_t device = static_cast<uint64_t>(status.st_dev);
  const uint64_t inode = static_cast<uint64_t>(status.st_ino);
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = platform::AttributesFromMode(status.st_mode);
  // Both halves of the device number take part, so devices whose numbers
  // differ only in the high half still differ.
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
  information->nFileIndexLow = static_cast<DWORD>(inode);
  return TRUE;
}

// Linux names every open descriptor's file under /proc/self/fd, links
// already resolved; a file deleted since it was opened has no path.
DWORD WINAPI GetFinalPathNameByHandleA(HANDLE file, LPSTR path, DWORD size, DWORD flags) {
  platform::HandleEntry entry;
  if (!platform::HandleTable::Find(file, platform::HandleKind::kFile, &entry)) {
    platform::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (flags != (FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) || (path == nullptr && size != 0)) {
    platform::Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string link = "/proc/self/fd/" + std::to_string(entry.fd);
  char resolved[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), resolved, sizeof resolved);
  if (length < 0) {
    platform::FailFromErrno(errno);
    return 0;
  }
  if (static_cast<size_t>(length) >= sizeof resolved) {
    platform::Fail(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  const std::string_view text(resolved, static_cast<size_t>(length));
  if (text.empty() || text.front() != '/' || text.ends_with(" (deleted)")) {
    platform::Fail(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (static_cast<uint64_t>(length) + 1 > size) return static_cast<DWORD>(length + 1);
  std::memcpy(path, resolved, static_cast<size_t>(length));
  path[length] = '\0';
  return static_cast<DWORD>(length);
}
