// Deletes the registered files when a signal ends the process.
#include "InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};

// A slot is armed only once its path is complete, and disarmed before the
// path may change, so the handler never reads a path being written.
struct Slot {
  std::atomic<bool> armed{false};
  std::atomic<bool> taken{false};
  char path[InterruptCleanup::kMaxPathBytes];
};

Slot slots[InterruptCleanup::kMaxFiles];
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags without locking");

extern "C" void RemoveRegisteredFilesAndExit(int signalNumber) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    if (slot.armed.load(std::memory_order_acquire)) unlink(slot.path);
  }
  // Ends the process as the signal would have: the default action, raised
  // again, arrives as soon as this handler returns.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

bool InstallHandlers() {
  for (const int signalNumber : kSignals) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0) return false;
    // Someone chose to ignore it (nohup, a parent ignoring SIGPIPE): then
    // writes fail with EPIPE and the tools report that as a failure instead.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveRegisteredFilesAndExit;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    if (sigaction(signalNumber, &action, nullptr) != 0) return false;
  }
  return true;
}

bool EnsureHandlers() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = InstallHandlers(); });
  return installed;
}

}  // namespace

int InterruptCleanup::Register(const char* path) {
  if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kMaxPathBytes)) return -1;
  if (!EnsureHandlers()) return -1;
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
