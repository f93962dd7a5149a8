// How long the module must stay loaded: while any of its objects lives,
// while a capture thread (left running by Stop or a release) still works,
// and while a client holds the server locked (IClassFactory::LockServer).
// DllCanUnloadNow answers from this count.
#pragma once

#include <atomic>

namespace framecapture {

class ServerLifetime {
 public:
  static void Lock() { count_.fetch_add(1, std::memory_order_relaxed); }
  static void Unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  static bool CanUnload() { return count_.load(std::memory_order_acquire) == 0; }

 private:
  static inline std::atomic<long> count_{0};
};

// Holds the module for as long as it exists: a member of every object and
// session the module hands out or keeps running.
class ServerReference {
 public:
  ServerReference() { ServerLifetime::Lock(); }
  ~ServerReference() { ServerLifetime::Unlock(); }
  ServerReference(const ServerReference&) : ServerReference() {}
  ServerReference& operator=(const ServerReference&) = default;
};

}  // namespace framecapture
