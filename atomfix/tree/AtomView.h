// Finding and viewing atoms inside a track. Every access is bounds-checked
// against the atom's bytes (AtomBytes).
#pragma once

#include <cstdint>

#include "atomfix/tree/Atom.h"
#include "common/ByteReader.h"

// AtomBytes for a pointer: empty for a null atom.
ByteReader AtomBytesOf(const Atom* atom);

// The first atom of the type anywhere below trak, never outside it: a track
// that lacks an atom must not borrow the next track's. For the track's own
// atoms ('tkhd', 'edts'); its media are found with FindInMedia.
Atom* FindInTrack(const Atom* trak, uint32_t type);

// The track's 'mdia' among its own children, or null.
Atom* TrackMedia(const Atom* trak);

// The first atom of the type anywhere below the track's 'mdia' ('mdhd',
// 'hdlr', 'stsd', the sample tables): a track's media come only from its
// own media box, never from another box that holds the same types (an
// 'mdia' renamed 'tref' reads as a container of them).
Atom* FindInMedia(const Atom* trak, uint32_t type);
