// The table of registered paths behind InterruptCleanup, shared by the POSIX
// signal handlers and the Windows console event handler.
#include "platform/InterruptCleanup.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/InterruptCleanupHandlers.h"

namespace platform {
namespace interruptcleanup {
namespace {

// A slot is armed only once its path is complete, and disarmed before the
// path may change, so the handler never reads a path being written.
struct Slot {
  std::atomic<bool> armed{false};
  std::atomic<bool> taken{false};
  char path[InterruptCleanup::kMaxPathBytes];
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags without locking");

Slot slots[InterruptCleanup::kMaxFiles];

bool FitsASlot(const char* path) {
  return path != nullptr && std::strlen(path) < static_cast<size_t>(InterruptCleanup::kMaxPathBytes);
}

// The token of the slot now holding path (which FitsASlot), or -1 when
// every slot is taken.
int TakeSlot(const char* path) {
  for (int token = 0; token < InterruptCleanup::kMaxFiles; ++token) {
    Slot& slot = slots[token];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    std::strcpy(slot.path, path);
    slot.armed.store(true, std::memory_order_release);
    return token;
  }
  return -1;
}

bool EnsureHandlers() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] { installed = InstallHandlers(); });
  return installed;
}

}  // namespace

void RemoveArmedPaths(void (*remove)(const char* path)) {
  for (Slot& slot : slots) {
    if (slot.armed.load(std::memory_order_acquire)) remove(slot.path);
  }
}

}  // namespace interruptcleanup

int InterruptCleanup::Register(const char* path) {
  if (!interruptcleanup::FitsASlot(path) || !interruptcleanup::EnsureHandlers()) return -1;
  return interruptcleanup::TakeSlot(path);
}

void InterruptCleanup::Forget(int token) {
  if (token < 0 || token >= kMaxFiles) return;
  interruptcleanup::slots[token].armed.store(false, std::memory_order_release);
  interruptcleanup::slots[token].taken.store(false, std::memory_order_release);
}

}  // namespace platform
