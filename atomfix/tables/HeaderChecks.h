// The faults of a movie's headers that no player gets past: the verdict
// names them as problems and the rewrite refuses the source for them, with
// the same line.
#pragma once

#include <string>

#include "atomfix/tree/Atom.h"

// The line for a missing 'mvhd', one too short for its version's fields or
// of a version other than 0 and 1; empty when it is sound.
std::string MovieHeaderProblem(const Atom* mvhd);

// The line for the first fault of a track (kind "video" or "sound"): its
// 'tkhd' missing, no 'mdia' of its own, its 'hdlr' and 'mdhd' missing, too short for their version or of
// another version than 0 and 1; no 'stsd' with at least one whole entry; an
// 'stsc' entry naming a sample description that 'stsd' does not hold. Empty
// when there is none.
std::string TrackHeaderProblem(const Atom* trak, const std::string& kind);
