// The table of registered paths behind InterruptCleanup, shared by the
// POSIX signal handlers and the Windows console event handler. Private to
// platform/.
#pragma once

#include <atomic>
#include <cstring>

#include "platform/InterruptCleanup.h"

namespace platform::interruptcleanup {

// A slot is armed only once its path is complete, and disarmed before the
// path may change, so the handler never reads a path being written.
struct Slot {
  std::atomic<bool> armed{false};
  std::atomic<bool> taken{false};
  char path[InterruptCleanup::kMaxPathBytes];
};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flags without locking");

inline Slot slots[InterruptCleanup::kMaxFiles];

inline bool FitsASlot(const char* path) {
  return path != nullptr && std::strlen(path) < static_cast<size_t>(InterruptCleanup::kMaxPathBytes);
}

// The token of the slot now holding path (which FitsASlot), or -1 when
// every slot is taken.
inline int TakeSlot(const char* path) {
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

inline void ReleaseSlot(int token) {
  if (token < 0 || token >= InterruptCleanup::kMaxFiles) return;
  slots[token].armed.store(false, std::memory_order_release);
  slots[token].taken.store(false, std::memory_order_release);
}

// Calls remove(path) for every armed slot; what the handlers do, nothing more.
template <typename Remove>
void RemoveArmedPaths(Remove remove) {
  for (Slot& slot : slots) {
    if (slot.armed.load(std::memory_order_acquire)) remove(slot.path);
  }
}

}  // namespace platform::interruptcleanup
