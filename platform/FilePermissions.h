// Who may read and write a file that takes another's place.
#pragma once

namespace platform {

// Gives the file at to the access rights of the file at from, so that a
// file renamed over from is no more open to others than from was. Nothing
// to do (true) when from does not exist. On POSIX: the mode bits, and the
// owner and group when the process may set them; on Windows a new file
// already has the access its folder gives, so nothing is copied. False
// when the rights could not be set.
#ifdef _WIN32
inline bool CopyFilePermissions(const char* /*from*/, const char* /*to*/) { return true; }
#else
bool CopyFilePermissions(const char* from, const char* to);
#endif

}  // namespace platform
