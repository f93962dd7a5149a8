// The one way the rewrite builds an atom's new content: through the
// self-sizing ByteWriter, so no size, nested or not, is typed by hand.
#pragma once

#include <cstdint>
#include <functional>

#include "atomfix/tree/Atom.h"
#include "common/ByteWriter.h"

class AtomTree;

// Replaces the whole content of atom with its header (type, or the atom's
// own type for 0) and what writeContent writes after it; nested boxes are
// opened and closed with BeginAtom and EndAtom. The atom gets a new buffer:
// the old one stays in the tree's pool, unchanged, for the views and
// walkers that still read the source's tables. Size becomes the number of
// bytes written. The atom keeps its place and its children links. Throws
// E_OUTOFMEMORY when the bytes cannot be had (the writer then failed).
void RebuildAtom(AtomTree& tree, Atom* atom, uint32_t type,
                 const std::function<void(ByteWriter&)>& writeContent);
