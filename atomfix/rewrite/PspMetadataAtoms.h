// The PSP's own 'uuid' atoms: the profile (PROF) at the top level, and the
// metadata (USMT) of the movie and of each track.
#pragma once

#include <cstdint>

#include "atomfix/options/AtomfixOptions.h"
#include "atomfix/rewrite/SourceSettings.h"
#include "atomfix/tree/AtomTree.h"
#include "common/TextString.h"
#include "platform/Win32.h"

// Fills prof (a 'uuid' atom, content replaced) with the 148-byte profile of
// the settings, the video's codec and frame rate and the two tracks' new
// IDs. E_POINTER for no atom.
[[nodiscard]] HRESULT BuildProfileAtom(AtomTree& tree, Atom* prof, const AtomfixOptions& options,
                                       const VideoProfile& video, uint32_t videoTrackId,
                                       uint32_t soundTrackId);
// Refills the movie's first USMT (or appends one to moov) with the title:
// the source's file name without folder and extension, in UTF-16.
[[nodiscard]] HRESULT BuildTitleAtom(AtomTree& tree, Atom* moov, const TextString& sourcePath);
// Refills the track's first USMT, or appends one as its last child; E_FAIL
// for a track without children.
[[nodiscard]] HRESULT BuildTrackMetadataAtom(AtomTree& tree, Atom* trak);
