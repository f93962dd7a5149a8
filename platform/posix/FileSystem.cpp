// Attributes, renaming and deleting by path.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/ErrnoMapping.h"
#include "posix/FileAttributes.h"

using platform::Fail;
using platform::FailFromErrno;
using platform::FailFromErrnoForPath;

namespace {

constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsSameFile(const char* first, const char* second) {
  struct stat a;
  struct stat b;
  return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Some file systems do not know RENAME_NOREPLACE; there the check for an
// existing target and the rename are two steps.
int RenameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  struct stat target;
  if (lstat(to, &target) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

}  // namespace

DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  struct stat info;
  if (fileName == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (stat(fileName, &info) != 0) {
    FailFromErrnoForPath(errno, fileName);
    return INVALID_FILE_ATTRIBUTES;
  }
  return platform::AttributesFromMode(info.st_mode);
}

// Only the read-only attribute has a POSIX counterpart; the others are
// accepted and have no effect.
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info;
  if (stat(fileName, &info) != 0) return FailFromErrnoForPath(errno, fileName);
  mode_t mode = info.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    mode &= ~kAllWriteBits;
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (info.st_mode & 07777) && chmod(fileName, mode) != 0) {
    return FailFromErrnoForPath(errno, fileName);
  }
  return TRUE;
}

// Like Windows, never replaces an existing target, but renaming a path to
// itself (or to another name of the same file) succeeds.
BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
  if (existingFileName == nullptr || newFileName == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const int result = IsSameFile(existingFileName, newFileName)
                         ? rename(existingFileName, newFileName)
                         : RenameWithoutReplacing(existingFileName, newFileName);
  if (result != 0) {
    const int error = errno;
    // ENOENT names either a missing source or a missing target folder.
    struct stat source;
    const bool sourceExists = lstat(existingFileName, &source) == 0;
    return FailFromErrnoForPath(error, sourceExists ? newFileName : existingFileName);
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // unlink refuses a folder with EISDIR, which is access denied, as on Windows.
  if (unlink(fileName) != 0) return FailFromErrnoForPath(errno, fileName);
  return TRUE;
}
