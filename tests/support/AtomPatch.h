// Rewrites the atoms of an MP4 file in memory for tests that need a layout
// ffmpeg does not write: containers are rebuilt from their children with
// their sizes recomputed. Sample offsets are not moved, so only atoms after
// the last 'mdat' (a 'moov' at the end) may change size.
#pragma once

#include <functional>
#include <string>

#include "tests/support/AtomBuilder.h"

namespace testsupport {

// Called for every atom after its children were rebuilt, with its path
// ("moov/trak/mdia") and its bytes; returns what replaces it (the same
// bytes, other bytes, several atoms, or nothing).
using AtomEdit = std::function<Bytes(const std::string& path, const Bytes& atom)>;

Bytes PatchAtoms(const Bytes& file, const AtomEdit& edit);

// Whether a 'trak' atom's handler ('mdia/hdlr') is handler ("vide", "soun").
bool TrackHasHandler(const Bytes& trak, const std::string& handler);

// An edit for PatchAtoms that applies edit inside the tracks of the handler
// only; the paths it sees start at "trak".
AtomEdit InTracks(const std::string& handler, AtomEdit edit);

// Stores a big-endian field (ReadBigEndian32 of AtomLayout.h reads one).
void PutU32(Bytes& bytes, size_t offset, uint32_t value);

}  // namespace testsupport
