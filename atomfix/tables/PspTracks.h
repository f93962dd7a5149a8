// Which tracks of a movie are its video and its sound track, as the PSP
// checks and the rewrite both decide it.
#pragma once

#include <cstdint>

#include "atomfix/tree/Atom.h"

struct PspTracks {
  Atom* video = nullptr;   // the last video 'trak' seen by the walk
  Atom* sound = nullptr;   // the last sound 'trak' seen by the walk
  bool otherSeen = false;  // a 'trak' whose handler is neither
};

// Walks the children of moov in order, classifying each 'trak' by the first
// 'hdlr' found from it (descending into the 'trak', then on into the atoms
// after it); a later track of a kind replaces an earlier one unless only the
// earlier one has samples or only the earlier one is enabled. Stops once both a video and a sound track have
// been seen, or when no 'hdlr' is found at all.
PspTracks FindPspTracks(Atom* moov);

// Whether the track's 'stsz' lists at least one sample.
bool HasSamples(const Atom* trak);

// The handler type of an 'hdlr' (bytes 16..19), or 0 when the atom is too
// short to hold one.
uint32_t HandlerType(const Atom& hdlr);
