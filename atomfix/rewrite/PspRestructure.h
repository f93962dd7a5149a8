// Turns the tree read from the source into the tree of the PSP layout, as
// the plan says: file type, profile, movie header, tracks and the size of
// 'mdat'. Changes the tree only; nothing is written to disk.
#pragma once

#include <ostream>

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomTree.h"
#include "common/TextString.h"
#include "platform/Win32.h"

struct RestructureResult {
  HRESULT result = S_OK;
  // The tree has the PSP layout, its sizes fixed up (the run lists it),
  // whatever result says.
  bool laidOut = false;
};

// Restructures the tree, prints nothing. The source's path gives the
// movie's title. Throws E_OUTOFMEMORY when atoms cannot be allocated.
[[nodiscard]] RestructureResult RestructureForPsp(AtomTree& tree, const RewritePlan& plan,
                                                  const TextString& sourcePath);

// The sizes of the samples of the plan and of the new 'mdat', one line each.
void PrintMediaDataSizes(std::ostream& out, const RewritePlan& plan);

// The kept track rewritten: handler, headers, timing tables, metadata atom
// and edit list. E_FAIL when an atom has to be appended to a track without
// children.
[[nodiscard]] HRESULT RewriteTrack(AtomTree& tree, const RewritePlan& plan, const TrackPlan& track,
                                   bool isVideo);
