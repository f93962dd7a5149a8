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

void CleanFrameGate::StartAtHiddenKeyframe(int64_t time) {
  if (started_) return;
  started_ = true;
  startTime_ = time == AV_NOPTS_VALUE ? kNoTime : time;
}

FrameVerdict CleanFrameGate::Judge(const AVFrame* frame) {
  const int64_t time = frame->best_effort_timestamp;
  if (!started_) {
    if (!IsKeyframe(frame)) return FrameVerdict::kUnfounded;
    // A damaged keyframe does not start the gate: the frames after it are
    // built on its damage.
    if (IsMarkedDamaged(frame)) return FrameVerdict::kDamaged;
    started_ = true;
    if (time != AV_NOPTS_VALUE) startTime_ = time;
    return FrameVerdict::kClean;
  }
  if (startTime_ != kNoTime && time != AV_NOPTS_VALUE && time < startTime_) return FrameVerdict::kUnfounded;
  return IsMarkedDamaged(frame) ? FrameVerdict::kDamaged : FrameVerdict::kClean;
}

}  // namespace framecapture
