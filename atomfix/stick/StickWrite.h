// One source put on the stick: judged, placed by the rule, checked against
// the file system's limits, written under a name no other file has, and
// given its thumbnail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "atomfix/MovieFile.h"
#include "atomfix/stick/StickRule.h"
#include "atomfix/stick/StickThumbnail.h"
#include "platform/Win32.h"

// FAT32 holds no file of 4 GiB or more.
constexpr uint64_t kLargestStickFileBytes = (uint64_t{1} << 32) - 1;

struct StickRequest {
  std::string root;  // the stick's root, a folder that exists
  StickFolderChoice choice = StickFolderChoice::kByRule;
  bool anyway = false;  // copy streams the handheld cannot play
  int32_t thumbnailMaxBytes = 8192;
  uint32_t file = 1;  // this source's place in the run, for the progress line
  uint32_t files = 1;
  // When set, the whole new video (its hidden path) must pass this check
  // before it takes a name; a refusal is kPspIncompatible and leaves nothing.
  std::function<bool(const char* newPath)> acceptWritten;
};

// What a write left on the stick, from its root ("MP_ROOT/100MNV01/M4V00001.MP4").
struct StickResult {
  std::string video;      // empty when no video was written
  std::string thumbnail;  // empty when there is no thumbnail
};

// The bytes of the rewritten file: every top-level atom of the prepared tree.
uint64_t OutputBytesOf(const MovieFile& movie);

// Why the output may not go on the stick, or empty: 4 GiB or more, or more
// than the free bytes (the thumbnail's budget counted too).
std::string StickRoomRefusal(uint64_t outputBytes, uint64_t thumbnailBytes, uint64_t freeBytes);

// Prepares the movie (read whole) and, unless the report says the handheld
// cannot play it (kPspIncompatible, status 1, without anyway) or a check
// refuses it, writes it to the folder the rule gives, under the next free
// number or the source's own name made unique (the movie's TitleSource when
// it was read from an intermediate file), and the thumbnail beside it.
// Prints each step's line and "Flush result is <code>". A failure leaves
// no file and no thumbnail; a thumbnail that cannot be made leaves the
// video, with one line that says why.
[[nodiscard]] HRESULT PutOnStick(MovieFile& movie, const StickRequest& request,
                                 StickThumbnailMaker& thumbnails, StickResult* result);
