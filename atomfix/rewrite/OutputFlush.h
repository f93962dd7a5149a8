// Writes the rewritten movie into the open target: the samples first, then
// the atom tree around them.
#pragma once

#include "atomfix/rewrite/RewritePlan.h"
#include "atomfix/rewrite/SourceContentCopier.h"
#include "atomfix/rewrite/TargetWriter.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tree/Refusal.h"
#include "common/File.h"
#include "platform/Win32.h"

// The tree behind the samples InterleaveMedia copied, its sizes final: the
// PSP verdict on the tree (an E_FAIL refusal when it finds a problem), then
// every atom written through target, which stays open (the caller closes it
// and checks the close).
[[nodiscard]] Refusal WriteTreeForPsp(const AtomTree& tree, File& source, File& target);

// Writes the sibling list from first: a container's header, its children
// and its closing bytes; 'mdat' as its header, moving over the samples
// behind it; a leaf whose content stayed in the source through contents;
// any other leaf from its buffer. Every atom must come out exactly Size
// bytes long: anything else is 0x80420065, and so is a leaf whose bytes are
// not all at hand.
[[nodiscard]] HRESULT WriteAtoms(const Atom* first, TargetWriter& target, SourceContentCopier& contents);
