// What names a file independently of the path that reached it.
#include <cerrno>
#include <sys/stat.h>

#include "posix/ErrnoMapping.h"
#include "posix/FileAttributes.h"
#include "posix/HandleTable.h"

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
