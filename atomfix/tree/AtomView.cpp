#include "atomfix/tree/AtomView.h"

#include "atomfix/tree/AtomTree.h"

ByteReader AtomBytesOf(const Atom* atom) { return atom != nullptr ? AtomBytes(*atom) : ByteReader(); }

Atom* FindInTrack(const Atom* trak, uint32_t type) {
  return trak != nullptr ? AtomTree::FindAtom(trak->FirstChild, type, true) : nullptr;
}
