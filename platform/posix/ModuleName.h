// How a Windows module name becomes the file that the dynamic loader opens.
// Private to platform/ (and its tests).
#pragma once

#include <string>

namespace platform {

// Maps the last path component of a Windows-style module name onto the POSIX
// file name: "name.dll" (any letter case of ".dll") and an extension-less
// "name" (Windows adds ".dll" to those) become "libname.so"; any other name
// ("libx.so", "x.so.1") is taken as it stands. Backslashes become "/", since
// the programs build their paths with "\"; the folder part is kept.
std::string PosixModulePath(const std::string& windowsName);

}  // namespace platform
