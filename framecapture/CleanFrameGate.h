// Which decoded frames may be shown after the decoder starts anew (a seek
// and a flush): none that the decoder marks damaged, none before the first
// keyframe it decodes, and none shown before that keyframe. Those lead it in
// display order but were coded against pictures before it that were never
// decoded (RASL pictures of HEVC, the open-GOP B frames of H.264 and MPEG-2,
// a start between keyframes in a transport stream), so they come out grey or
// smeared.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace framecapture {

class CleanFrameGate {
 public:
  // A new start: the next frame must be a keyframe. Without keyframes
  // (requireKeyframe false, for streams that mark none) only damage counts.
  void Restart(bool requireKeyframe) {
    requireKeyframe_ = requireKeyframe;
    startTime_ = kNoTime;
    started_ = !requireKeyframe;
  }
  // True when frame may be shown.
  bool Admits(const AVFrame* frame);

 private:
  static constexpr int64_t kNoTime = INT64_MIN;
  bool requireKeyframe_ = true;
  bool started_ = false;
  int64_t startTime_ = kNoTime;
};

// The decoder's own marks: damaged, or decoded with errors concealed.
bool IsMarkedDamaged(const AVFrame* frame);
bool IsKeyframe(const AVFrame* frame);

}  // namespace framecapture
