// The one place where POSIX errno values become Win32 error numbers.
//
// Every call in platform/posix that fails because a system call failed stores
// its error through these functions, so code above the layer only ever sees
// GetLastError() and HRESULT_FROM_WIN32. Private to platform/ (and its tests).
#pragma once

#include "platform/Win32.h"

namespace platform {

// The table: ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES/EPERM/EROFS/EISDIR 5,
// EBADF 6, ENOMEM 8, EEXIST 80, EINVAL 87, ENOSPC 112, ENAMETOOLONG 206,
// EIO 1117, EOPNOTSUPP 50; anything else, errno 0 included, is ERROR_GEN_FAILURE (31), so a
// failed call never reports success.
DWORD Win32ErrorFromErrno(int errnoValue);

// As Win32ErrorFromErrno, but an ENOENT for `path` becomes ERROR_PATH_NOT_FOUND
// (3) when the folder that should hold the last component does not exist as a
// folder, as Windows tells a missing file from a missing folder.
DWORD Win32ErrorFromErrnoForPath(int errnoValue, const char* path);

// Store the mapped error as the calling thread's last error. Both return
// FALSE so that a failing call can end with `return FailFromErrno(errno);`.
BOOL FailFromErrno(int errnoValue);
BOOL FailFromErrnoForPath(int errnoValue, const char* path);

// Store a Win32 error directly; returns FALSE like the two above.
BOOL Fail(DWORD win32Error);

}  // namespace platform
