// Copies every video and sound sample of the source into the target's
// 'mdat', alternating one video and one sound sample, each a chunk of its
// own, and rebuilds the sample tables to describe that layout.
#pragma once

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tree/Refusal.h"
#include "common/File.h"
#include "platform/Win32.h"

// The samples go behind the header of the first 'mdat', with every table of
// the tree at its final size; source is the open source file, target the
// open, empty output file. A failure is a refusal that says which file
// failed.
[[nodiscard]] Refusal InterleaveMedia(AtomTree& tree, const RewritePlan& plan, File& source, File& target);
