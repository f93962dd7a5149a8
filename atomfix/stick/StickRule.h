// Where on a Memory Stick the handheld lists a video: the folder, the form
// of the name and the thumbnail's extension, chosen from what the playback
// report says of the streams. The rule follows its owners' reports; the
// maker published none.
#pragma once

#include <string>

#include "atomfix/tables/StreamProperties.h"
#include "atomfix/verdict/PspPlayback.h"

enum class StickFolderKind {
  kMpegFour,  // MP_ROOT/100MNV01/M4Vnnnnn.MP4 and .THM: MPEG-4 Part 2, every system software
  kAvc,       // MP_ROOT/100ANV01/MAQnnnnn.MP4 and .THM: H.264, from 2.00
  kVideo,     // VIDEO/<name>.MP4 and .JPG: later system software, any name
};

// What -stickfolder asks for.
enum class StickFolderChoice {
  kByRule,   // not given
  kVideo,    // "VIDEO"
  kMpRoot,   // "MP_ROOT": the codec's numbered folder
  kInvalid,  // anything else
};

// The word, ignoring the case of ASCII letters; an absent text is kByRule.
StickFolderChoice ParseStickFolderChoice(const char* word);

// The rule (atomfix(1)): streams that play on every system
// software go to the codec's numbered folder of MP_ROOT, MPEG-4 Part 2 to
// 100MNV01 and H.264 to 100ANV01; streams that need 3.30 or later (a
// picture above 320x240, such as H.264 at 480x272, which 100MNV01 refused
// from 3.30 on), and streams copied with -anyway, go to VIDEO. A choice
// other than kByRule overrides the rule.
StickFolderKind ChooseStickFolder(const VideoStreamProperties& video, PspSystemSoftware oldest,
                                  StickFolderChoice choice);

struct StickFolderLayout {
  const char* folder;              // from the stick's root, components split by '/'
  const char* numberPrefix;        // "M4V", "MAQ"; null: the name comes from the source
  const char* videoExtension;      // ".MP4"
  const char* thumbnailExtension;  // ".THM" or ".JPG"
};

const StickFolderLayout& LayoutOf(StickFolderKind kind);
