// Who may read and write a file that takes another's place.
#pragma once

#include "platform/Win32.h"

namespace platform {

// Gives the open file to the access rights of the file at from, so that a
// file renamed over from is no more open to others than from was. Nothing
// to do (true) when from does not exist. On POSIX: the mode bits, and the
// owner and group when the process may set them, set through the handle, so
// that no other file put under the new file's name meanwhile gets them; on
// Windows a new file already has the access its folder gives, so nothing is
// copied. False when the rights could not be set.
#ifdef _WIN32
inline bool CopyFilePermissions(const char* /*from*/, HANDLE /*to*/) { return true; }
#else
bool CopyFilePermissions(const char* from, HANDLE to);
#endif

}  // namespace platform
