#include "framecapture/CleanFrameGate.h"

namespace framecapture {

bool IsMarkedDamaged(const AVFrame* frame) {
  return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
}

bool IsKeyframe(const AVFrame* frame) {
#ifdef AV_FRAME_FLAG_KEY
  return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return frame->key_frame != 0;
#endif
}

bool CleanFrameGate::Admits(const AVFrame* frame) {
  if (IsMarkedDamaged(frame)) return false;
  const int64_t time = frame->best_effort_timestamp;
  if (!started_) {
    if (!IsKeyframe(frame)) return false;
    started_ = true;
    if (time != AV_NOPTS_VALUE) startTime_ = time;
    return true;
  }
  return startTime_ == kNoTime || time == AV_NOPTS_VALUE || time >= startTime_;
}

}  // namespace framecapture
