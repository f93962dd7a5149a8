// How the system splits a path into folders and a name, in one place.
#pragma once

#include <cstddef>

// Windows: '/', '\' and a drive's ':'; POSIX: '/' alone (a POSIX name may
// hold '\' and ':').
bool IsPathSeparator(char c);

// Where the last component of path starts: after its last separator, or 0.
size_t FileNameStart(const char* path);
