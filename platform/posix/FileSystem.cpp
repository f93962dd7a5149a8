// Attributes, renaming and deleting by path.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FreeNameRename.h"
#include "platform/posix/ErrnoMapping.h"
#include "platform/posix/FaultPoints.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/PathParts.h"

using platform::Fail;
using platform::FailFromErrno;
using platform::FailFromErrnoForPath;

namespace {

constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsSameObject(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when both paths name the same entry of the same folder ("a" and
// "./a"), not merely the same file: two hard links to one file are two
// names, and moving one onto the other must fail as it does on Windows.
bool IsSameEntry(const char* first, const char* second) {
  struct stat a;
  struct stat b;
  if (lstat(first, &a) != 0 || lstat(second, &b) != 0 || !IsSameObject(a, b)) return false;
  const platform::PathParts firstParts = platform::SplitPath(first);
  const platform::PathParts secondParts = platform::SplitPath(second);
  struct stat firstFolder;
  struct stat secondFolder;
  return firstParts.name == secondParts.name && stat(firstParts.folder.c_str(), &firstFolder) == 0 &&
         stat(secondParts.folder.c_str(), &secondFolder) == 0 && IsSameObject(firstFolder, secondFolder);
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

// ENOENT names either a missing source or a missing target folder.
BOOL FailRename(int error, const char* from, const char* to) {
  struct stat source;
  const bool sourceExists = lstat(from, &source) == 0;
  return FailFromErrnoForPath(error, sourceExists ? to : from);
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

// Only the read-only attribute of a file has a POSIX counterpart; the other
// attributes, and any attribute of a folder (whose write bit guards its
// entries, see AttributesFromMode), are accepted and have no effect.
BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info;
  if (stat(fileName, &info) != 0) return FailFromErrnoForPath(errno, fileName);
  if (S_ISDIR(info.st_mode)) return TRUE;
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
// itself succeeds and changes nothing.
BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
  if (existingFileName == nullptr || newFileName == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const int result = IsSameEntry(existingFileName, newFileName)
                         ? rename(existingFileName, newFileName)
                         : RenameWithoutReplacing(existingFileName, newFileName);
  if (result != 0) return FailRename(errno, existingFileName, newFileName);
  return TRUE;
}

bool platform::MoveToFreeName(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD injected = 0;
  if (platform::ShouldFail(platform::FaultPoint::kRename, &injected)) return Fail(injected);
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // A file system that cannot check and rename in one step says so; the
  // caller then takes the name another way.
  if (errno == EINVAL || errno == ENOSYS) return Fail(ERROR_NOT_SUPPORTED);
  return FailRename(errno, from, to);
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // unlink refuses a folder with EISDIR, which is access denied, as on Windows.
  if (unlink(fileName) != 0) return FailFromErrnoForPath(errno, fileName);
  return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  if ((flags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING)) != 0) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileA(existingFileName, newFileName);
  if (existingFileName == nullptr || newFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct stat source;
  if (lstat(existingFileName, &source) != 0) return FailFromErrnoForPath(errno, existingFileName);
  // Windows replaces neither a read-only file nor a folder; rename(2) would
  // replace the first and, for a folder source, an empty folder.
  struct stat target;
  if (lstat(newFileName, &target) == 0) {
    if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(target.st_mode) &&
        (platform::AttributesFromMode(target.st_mode) & FILE_ATTRIBUTE_READONLY) != 0) {
      return Fail(ERROR_ACCESS_DENIED);
    }
  }
  if (rename(existingFileName, newFileName) != 0) return FailFromErrnoForPath(errno, newFileName);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  if (pathName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (mkdir(pathName, 0777) == 0) return TRUE;  // the umask takes its bits off
  // Windows names an existing path, folder or file, with its own error.
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  return FailFromErrnoForPath(errno, pathName);
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes) {
  if (directoryName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  struct statvfs info;
  if (statvfs(directoryName, &info) != 0) return FailFromErrnoForPath(errno, directoryName);
  const ULONGLONG unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (freeBytesAvailableToCaller != nullptr) freeBytesAvailableToCaller->QuadPart = unit * info.f_bavail;
  if (totalNumberOfBytes != nullptr) totalNumberOfBytes->QuadPart = unit * info.f_blocks;
  if (totalNumberOfFreeBytes != nullptr) totalNumberOfFreeBytes->QuadPart = unit * info.f_bfree;
  return TRUE;
}
