// Deletes the registered files when a console event ends the process: Ctrl+C,
// Ctrl+Break, the console window closed, the user logging off, the system
// shutting down. The Windows counterpart of the POSIX signal handlers.
#include <windows.h>

#include "platform/InterruptCleanupHandlers.h"

namespace platform::interruptcleanup {
namespace {

// Runs on a thread of its own that the system starts for the event. A file
// still open elsewhere in the process (shared for deletion) goes when the
// process's handles close, a moment later.
BOOL WINAPI RemoveRegisteredFiles(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RemoveArmedPaths([](const char* path) { (void)DeleteFileA(path); });
      break;
    default:
      break;
  }
  // Not handled: the next handler, in the end the system's, ends the process
  // as the event would have without this one.
  return FALSE;
}

}  // namespace

bool InstallHandlers() { return SetConsoleCtrlHandler(RemoveRegisteredFiles, TRUE) != FALSE; }

}  // namespace platform::interruptcleanup
