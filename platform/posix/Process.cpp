// The calling process's identity.
#include <unistd.h>

#include "platform/Win32.h"

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
