// Finding and viewing atoms inside a track. Every access is bounds-checked
// against the atom's bytes (AtomBytes).
#pragma once

#include <cstdint>

#include "atomfix/tree/Atom.h"
#include "common/ByteReader.h"

// AtomBytes for a pointer: empty for a null atom.
ByteReader AtomBytesOf(const Atom* atom);

// The first atom of the type anywhere below trak, never outside it: a track
// that lacks an atom must not borrow the next track's.
Atom* FindInTrack(const Atom* trak, uint32_t type);
