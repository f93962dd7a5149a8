// Turns the tree read from the source into the tree of the PSP layout, as
// the plan says: file type, profile, movie header, tracks and the size of
// 'mdat'. Changes the tree only; nothing is written to disk.
#pragma once

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomTree.h"
#include "common/TextString.h"
#include "platform/Win32.h"

// Lists the tree as read, restructures it and lists it again. The source's
// path gives the movie's title. Throws E_OUTOFMEMORY when atoms cannot be
// allocated.
[[nodiscard]] HRESULT RestructureForPsp(AtomTree& tree, const RewritePlan& plan, const TextString& sourcePath);

// The kept track rewritten: handler, headers, timing tables, metadata atom
// and edit list. E_FAIL when an atom has to be appended to a track without
// children.
[[nodiscard]] HRESULT RewriteTrack(AtomTree& tree, const RewritePlan& plan, const TrackPlan& track, bool isVideo);
