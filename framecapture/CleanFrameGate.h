// Which decoded frames may be shown after the decoder starts anew (a seek
// and a flush): none that the decoder marks damaged, none before the first
// keyframe it decodes, and none shown before that keyframe. Those lead it in
// display order but were coded against pictures before it that were never
// decoded (RASL pictures of HEVC, the open-GOP B frames of H.264 and MPEG-2,
// a start between keyframes in a transport stream), so they come out grey or
// smeared.
//
// A keyframe that the container marks not to be shown (the pre-roll before an
// edit list's start, in a clip trimmed without re-encoding) is decoded but
// never handed out by the decoder; the frames after it are clean all the
// same, so such a keyframe starts the gate as a decoded one does.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace framecapture {

// What the gate makes of a decoded frame. The refused kinds are ranked for a
// run that ends with no clean frame at all, where the best refused one is
// shown rather than none: a picture decoded from its keyframe with some
// damage concealed looks better than one built on pictures never decoded.
enum class FrameVerdict {
  kUnfounded,  // before the first keyframe, or shown before it
  kDamaged,    // decoded from the keyframe on, but marked damaged
  kClean,
};

class CleanFrameGate {
 public:
  // A new start: the next frame must be a keyframe. Without keyframes
  // (requireKeyframe false, for streams that mark none) only damage counts.
  void Restart(bool requireKeyframe) {
    startTime_ = kNoTime;
    started_ = !requireKeyframe;
  }
  // The decoder was handed a keyframe, shown at `time`, whose picture the
  // container hides; unless a keyframe already started the gate, the frames
  // from it on count as decoded from a keyframe.
  void StartAtHiddenKeyframe(int64_t time);
  // What frame is, in the order the decoder gives them.
  FrameVerdict Judge(const AVFrame* frame);

 private:
  static constexpr int64_t kNoTime = INT64_MIN;
  bool started_ = false;
  int64_t startTime_ = kNoTime;
};

// The decoder's own marks: damaged, or decoded with errors concealed.
bool IsMarkedDamaged(const AVFrame* frame);
bool IsKeyframe(const AVFrame* frame);

}  // namespace framecapture
