// Copies every video and sound sample of the source into the target's
// 'mdat', in the order whose chunk offsets LayOutMediaData wrote into the
// tree. The tree is not changed.
#pragma once

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tree/Refusal.h"
#include "common/File.h"
#include "platform/Win32.h"

// The samples go behind the header of the first 'mdat' of the laid-out
// tree; source is the open source file, target the open, empty output
// file. A failure is a refusal that says which file failed.
[[nodiscard]] Refusal InterleaveMedia(const AtomTree& tree, const RewritePlan& plan, File& source,
                                      File& target);
