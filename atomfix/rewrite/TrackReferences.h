// The track references ('tref', ISO/IEC 14496-12 8.3.3) of a rewritten
// track: only references to tracks that stay, under their new IDs.
#pragma once

#include <cstdint>
#include <vector>

#include "atomfix/tree/Atom.h"

class AtomTree;

struct TrackIdChange {
  uint32_t oldId;
  uint32_t newId;
};

// Rewrites every reference box of trak's 'tref' to name only the tracks in
// kept, each by its new ID; a box left without IDs goes, and so does a
// 'tref' left without boxes.
void PruneTrackReferences(AtomTree& tree, Atom* trak, const std::vector<TrackIdChange>& kept);
