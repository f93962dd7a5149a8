/*
 * Null-tolerant lookups below one track: each starts at trak's FirstChild, so trak's own siblings
 * are never searched, and a missing 'mdia' passes on as null.
 */
#include "atomfix/tree/AtomView.h"

#include "atomfix/tree/AtomTree.h"
#include "common/FourCC.h"

ByteReader AtomBytesOf(const Atom* atom) { return atom != nullptr ? AtomBytes(*atom) : ByteReader(); }

Atom* FindInTrack(const Atom* trak, uint32_t type) {
  return trak != nullptr ? AtomTree::FindAtom(trak->FirstChild, type, true) : nullptr;
}

Atom* TrackMedia(const Atom* trak) {
  return trak != nullptr ? AtomTree::FindAtom(trak->FirstChild, MakeFourCC("mdia"), false) : nullptr;
}

Atom* FindInMedia(const Atom* trak, uint32_t type) { return FindInTrack(TrackMedia(trak), type); }
