// When the source's blocking calls give up: once the client stops the
// capture, or once the capture's time is up. FFmpeg asks through its
// interrupt callback between reads, during opening and probing as well.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/Win32.h"

namespace framecapture {

class SourceInterrupt {
 public:
  using Clock = std::chrono::steady_clock;

  // A new budget from now on, with no stop requested.
  void Restart(std::chrono::milliseconds budget) {
    deadline_.store((Clock::now() + budget).time_since_epoch().count());
    stopRequested_.store(false);
  }
  void RequestStop() { stopRequested_.store(true); }

  bool StopRequested() const { return stopRequested_.load(); }
  bool TimeIsUp() const { return Clock::now().time_since_epoch().count() >= deadline_.load(); }
  bool ShouldGiveUp() const { return StopRequested() || TimeIsUp(); }
  // Why a call gave up: E_ABORT after a stop, else the time-out.
  [[nodiscard]] HRESULT Reason() const;

  // For AVIOInterruptCB: opaque is a SourceInterrupt.
  static int Callback(void* opaque);

 private:
  std::atomic<bool> stopRequested_{false};
  // Clock ticks; before Restart the time is already up.
  std::atomic<int64_t> deadline_{0};
};

}  // namespace framecapture
