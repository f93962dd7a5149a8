// Media files that open as video but hold no decodable frame, made from
// ffmpeg clips at test time: the kinds a capture must report as failed
// instead of delivering an empty or uninitialised picture. And files whose
// only frames look unclean to a strict rule but have a picture all the same.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct NoFrameClip {
  const char* name;
  // Makes the file in ClipMaker's folder and returns its path; empty when
  // ffmpeg or the patching failed.
  std::string (*make)();
};

inline void PrintTo(const NoFrameClip& clip, std::ostream* out) { *out << clip.name; }

// A valid MP4 whose media data is all zero bytes.
std::string MakeZeroedSamplesMp4();
// An MP4 of its ftyp and moov only: the sample tables point at nothing.
std::string MakeMoovOnlyMp4();
// A WebM whose VP9 frames are zero bytes.
std::string MakeInvalidVp9Webm();
// A QuickTime file with the movie header first, cut off just after the
// media data's header.
std::string MakeTruncatedQuickTime();

// The four above, by name.
const std::vector<NoFrameClip>& NoFrameClips();

// Files of the opposite kind: every frame in them is one that a strict
// reading of the clean-frame rules refuses, yet FFmpeg and players show a
// picture, so a capture must deliver one.
struct FrameClip {
  const char* name;
  std::string (*make)();
  // Where the frame choice lands, in seconds from the start of the
  // presentation; below 0 when the container's timing says nothing useful.
  double frameSeconds;
};

inline void PrintTo(const FrameClip& clip, std::ostream* out) { *out << clip.name; }

// An MP4 cut without re-encoding, whose edit list starts 1.5 s after its
// only keyframe: FFmpeg marks that keyframe's packet to be discarded.
std::string MakePreRollKeyframeMp4();
// A 0.1 s H.264 QuickTime file without sound, written with negative
// composition offsets, whose only keyframe lies before the edit.
std::string MakeNegativeOffsetsShortMov();
// A one-frame MS-MPEG-4 v2 AVI whose frame ends in damage the decoder
// conceals (as old encoders' files often do).
std::string MakeDamagedOneFrameAvi();

// The three above, by name.
const std::vector<FrameClip>& RefusedFrameClips();

}  // namespace testsupport
