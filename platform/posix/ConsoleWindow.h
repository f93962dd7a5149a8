// The console window of a POSIX process is the terminal it runs in.
#pragma once

#include "platform/Win32.h"

namespace platform {

// The one pseudo window handle that GetConsoleWindow returns; it refers to no
// object and must not be dereferenced.
HWND ConsoleWindowHandle();

}  // namespace platform
