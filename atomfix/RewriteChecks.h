// What the rewrite refuses before it changes the tree or writes a byte.
#pragma once

#include <cstdint>

#include "atomfix/Atom.h"
#include "platform/Win32.h"

class MovieFile;

// Checks the options and the source tree for everything the rewrite needs,
// printing one line that says why when something is missing:
// - frmrate, frmscale, timescale or sampling of 0, or a movie or media
//   timescale of 0 in the source: 0x80420064 (invalid arguments);
// - no 'moov' with a video or a sound track, a track without its headers or
//   sample tables, tables that disagree, a sample outside the source file:
//   0x80420065 (malformed input);
// - only a video or only a sound track, a track without samples, a
//   fragmented source: E_FAIL.
// The source file is opened for reading to learn its size; the error of
// that open is returned when it fails. S_OK when the rewrite can go ahead;
// the kept tracks' tables are then open in the movie's VideoTables and
// AudioTables.
[[nodiscard]] HRESULT CheckRewriteSource(MovieFile& movie);

// The line of a source whose output would not fit 32-bit chunk offsets.
inline constexpr const char kOutputTooLarge[] = "Unsupported source: the output would be 4 GiB or more";
