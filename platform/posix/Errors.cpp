// Last error per thread, and the errno table.
#include <cerrno>
#include <string>

#include "platform/posix/ErrnoMapping.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/PathParts.h"

namespace {

// Each thread starts at ERROR_SUCCESS and sees only its own failures. Nothing here resets the
// value when a call succeeds, so it can still hold an earlier error.
thread_local DWORD lastError = ERROR_SUCCESS;

struct ErrnoRow {
  int errnoValue;
  DWORD win32Error;
};

// Rows are searched from the top and the first match wins, so a second row for the same errno
// would never be reached.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    // A path through a file ("movie.mp4/x") names a folder that cannot exist.
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EIO, ERROR_IO_DEVICE},
    // A file system that cannot do what was asked (fallocate on FAT).
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
};
constexpr DWORD kFallbackError = ERROR_GEN_FAILURE;

}  // namespace

DWORD WINAPI GetLastError() { return lastError; }

void WINAPI SetLastError(DWORD error) { lastError = error; }

namespace platform {

DWORD Win32ErrorFromErrno(int errnoValue) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.errnoValue == errnoValue) return row.win32Error;
  }
  return kFallbackError;
}

DWORD Win32ErrorFromErrnoForPath(int errnoValue, const char* path) {
  // Only ENOENT is ambiguous; other values, such as EACCES giving 5, never look at path, which may
  // then be null.
  if (errnoValue != ENOENT) return Win32ErrorFromErrno(errnoValue);
  if (path == nullptr || path[0] == '\0') return ERROR_PATH_NOT_FOUND;
  // For a missing "clips/a.mp4" this gives 2 if clips is a folder, else 3. The folder check may
  // overwrite errno, but errnoValue is already a copy.
  return platform::IsFolder(platform::SplitPath(path).folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

BOOL FailFromErrno(int errnoValue) { return Fail(Win32ErrorFromErrno(errnoValue)); }

BOOL FailFromErrnoForPath(int errnoValue, const char* path) {
  return Fail(Win32ErrorFromErrnoForPath(errnoValue, path));
}

// The FALSE also serves callers that return bool; those returning a handle or a count ignore it
// and return their own failure value.
BOOL Fail(DWORD win32Error) {
  SetLastError(win32Error);
  return FALSE;
}

}  // namespace platform
