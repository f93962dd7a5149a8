// Millisecond clock and sleeping.
#include <cerrno>
#include <ctime>
#include <sched.h>

#include "platform/Win32.h"

namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

}  // namespace

// Milliseconds of the monotonic clock, so a change of the wall clock never
// makes an interval negative; wraps after 49.7 days like the Windows timer.
DWORD WINAPI timeGetTime() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * kMillisecondsPerSecond +
                                static_cast<uint64_t>(now.tv_nsec) / kNanosecondsPerMillisecond;
  return static_cast<DWORD>(milliseconds);
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  struct timespec remaining;
  remaining.tv_sec = static_cast<time_t>(milliseconds / kMillisecondsPerSecond);
  remaining.tv_nsec = static_cast<long>((milliseconds % kMillisecondsPerSecond) * kNanosecondsPerMillisecond);
  // A signal cuts nanosleep short; sleep on for the rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
