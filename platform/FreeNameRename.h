// A rename that gives a file a name only while nothing else has it.
#pragma once

#include "platform/Win32.h"

namespace platform {

// Renames the file at from to `to` in one step that fails when anything
// holds the name `to`: no other file can take the name between a look and
// the rename, and nothing under it is ever replaced. FALSE with
// ERROR_FILE_EXISTS (ERROR_ALREADY_EXISTS on Windows) when the name is
// taken, and with ERROR_NOT_SUPPORTED where the file system cannot rename
// that way (Linux: renameat2 with RENAME_NOREPLACE refused with EINVAL or
// ENOSYS); the file stays where it was then. On Windows every rename
// without MOVEFILE_REPLACE_EXISTING is such a step.
#ifdef _WIN32
inline bool MoveToFreeName(const char* from, const char* to) { return MoveFileExA(from, to, 0) != FALSE; }
#else
bool MoveToFreeName(const char* from, const char* to);
#endif

}  // namespace platform
