// Copies every video and sound sample of the source into the target's
// 'mdat', alternating one video and one sound sample, each a chunk of its
// own, and rebuilds the sample tables to describe that layout.
#pragma once

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/tree/AtomTree.h"
#include "common/File.h"
#include "platform/Win32.h"

// The samples go behind the header of the first 'mdat', with every table of
// the tree at its final size; target is the open, empty output file. Prints
// the line of a failure and returns its code.
[[nodiscard]] HRESULT InterleaveMedia(AtomTree& tree, const RewritePlan& plan, const char* sourcePath, File& target);
