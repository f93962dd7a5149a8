// Deletes the registered files when a console event ends the process: Ctrl+C,
// Ctrl+Break, the console window closed, the user logging off, the system
// shutting down. The Windows counterpart of the POSIX signal handlers.
#include "InterruptCleanup.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// A slot is armed only once its path is complete, and disarmed before the
// path may change, so the handler never reads a path being written.
struct Slot {
  std::atomic<bool> armed{false};
  std::atomic<bool> taken{false};
  char path[InterruptCleanup::kMaxPathBytes];
};

Slot slots[InterruptCleanup::kMaxFiles];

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
      for (Slot& slot : slots) {
        if (slot.armed.load(std::memory_order_acquire)) (void)DeleteFileA(slot.path);
      }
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
  if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kMaxPathBytes)) return -1;
  if (!EnsureHandler()) return -1;
  for (int token = 0; token < kMaxFiles; ++token) {
    Slot& slot = slots[token];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    std::strcpy(slot.path, path);
    slot.armed.store(true, std::memory_order_release);
    return token;
  }
  return -1;
}

void InterruptCleanup::Forget(int token) {
  if (token < 0 || token >= kMaxFiles) return;
  slots[token].armed.store(false, std::memory_order_release);
  slots[token].taken.store(false, std::memory_order_release);
}

}  // namespace platform
