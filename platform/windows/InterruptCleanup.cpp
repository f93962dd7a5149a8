// Deletes the registered files when a console event ends the process: Ctrl+C,
// Ctrl+Break, the console window closed, the user logging off, the system
// shutting down. The Windows counterpart of the POSIX signal handlers.
#include "platform/InterruptCleanup.h"

#include <windows.h>

#include <mutex>

#include "platform/InterruptCleanupSlots.h"

namespace platform {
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
      interruptcleanup::RemoveArmedPaths([](const char* path) { (void)DeleteFileA(path); });
      break;
    default:
      break;
  }
  // Not handled: the next handler, in the end the system's, ends the process
  // as the event would have without this one.
  return FALSE;
}

bool EnsureHandler() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = SetConsoleCtrlHandler(RemoveRegisteredFiles, TRUE) != FALSE; });
  return installed;
}

}  // namespace

int InterruptCleanup::Register(const char* path) {
  if (!interruptcleanup::FitsASlot(path) || !EnsureHandler()) return -1;
  return interruptcleanup::TakeSlot(path);
}

void InterruptCleanup::Forget(int token) { interruptcleanup::ReleaseSlot(token); }

}  // namespace platform
