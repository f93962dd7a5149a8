// The last step of the restructure: the chunk tables of both kept tracks
// rebuilt for the new 'mdat', every sample a chunk at the offset the copy
// will give it. After it the tree is final; the copy only writes.
#pragma once

#include <cstdint>

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tree/Refusal.h"

// Where the first sample goes in the output: right behind the header of the
// first 'mdat', every atom before it at the size it has now.
uint64_t MediaDataStart(const Atom* topLevel);

// Rebuilds each track's 'stco' (the output stays below 4 GiB) and 'stsc'
// ("one sample per chunk", keeping the sample description of the old first
// entry), fixes up the sizes and fills the offsets in the order of
// InterleaveOrder. Refuses an output whose samples would end at 4 GiB or
// more, when it can before the tables are allocated.
[[nodiscard]] Refusal LayOutMediaData(AtomTree& tree, const RewritePlan& plan);
