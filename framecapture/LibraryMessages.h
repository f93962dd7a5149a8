// The component's servers run inside other programs, which own the console:
// FFmpeg's messages would otherwise go to the host's standard error.
#pragma once

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace framecapture {

inline void SilenceLibraryMessages() {
  static std::once_flag silenced;
  std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace framecapture
