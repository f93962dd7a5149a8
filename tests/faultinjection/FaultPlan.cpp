// Linked into atomfix_faulty only: makes one chosen file call fail, as a
// full disk (or, for a read, a failing disk) would.
//
// ATOMFIX_FAULT=kind:N, kind one of read, write, seek, close: the Nth call
// of that kind on a file fails (a close still releases its file, as on
// Linux); rename: the Nth rename to a free name fails (access denied), and
// noreplace: it is refused as by a file system that cannot rename without
// replacing. When it does, "fault injected: kind N" goes to standard error, so
// a test learns that N is still within the run's calls.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/FaultPoints.h"

namespace {

struct Plan {
  bool active = false;
  platform::FaultPoint point = platform::FaultPoint::kWrite;
  const char* name = "";
  DWORD error = ERROR_DISK_FULL;
  unsigned long failingCall = 0;
};

Plan ReadPlan() {
  Plan plan;
  const char* text = std::getenv("ATOMFIX_FAULT");
  if (text == nullptr) return plan;
  static const struct {
    const char* name;
    platform::FaultPoint point;
    DWORD error;
  } kKinds[] = {{"read", platform::FaultPoint::kRead, ERROR_IO_DEVICE},
                {"write", platform::FaultPoint::kWrite, ERROR_DISK_FULL},
                {"seek", platform::FaultPoint::kSeek, ERROR_DISK_FULL},
                {"close", platform::FaultPoint::kClose, ERROR_DISK_FULL},
                {"rename", platform::FaultPoint::kRename, ERROR_ACCESS_DENIED},
                {"noreplace", platform::FaultPoint::kRename, ERROR_NOT_SUPPORTED}};
  for (const auto& kind : kKinds) {
    const size_t length = std::strlen(kind.name);
    if (std::strncmp(text, kind.name, length) == 0 && text[length] == ':') {
      plan.active = true;
      plan.point = kind.point;
      plan.name = kind.name;
      plan.error = kind.error;
      plan.failingCall = std::strtoul(text + length + 1, nullptr, 10);
    }
  }
  return plan;
}

const Plan& ThePlan() {
  static const Plan plan = ReadPlan();
  return plan;
}

std::atomic<unsigned long> callsSoFar{0};

}  // namespace

namespace platform {

bool ShouldFail(FaultPoint point, DWORD* error) {
  const Plan& plan = ThePlan();
  if (!plan.active || point != plan.point) return false;
  if (callsSoFar.fetch_add(1) + 1 != plan.failingCall) return false;
  std::fprintf(stderr, "fault injected: %s %lu\n", plan.name, plan.failingCall);
  *error = plan.error;
  return true;
}

}  // namespace platform
