// Where a path's name starts, by the system's separators
// (platform::IsPathSeparator), in one place.
#pragma once

#include <cstddef>

// Where the last component of path starts: after its last separator, or 0.
size_t FileNameStart(const char* path);
