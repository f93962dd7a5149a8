// Media files that open as video but hold no decodable frame, made from
// ffmpeg clips at test time: the kinds a capture must report as failed
// instead of delivering an empty or uninitialised picture.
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

}  // namespace testsupport
