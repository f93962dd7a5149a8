// One node of the in-memory atom tree.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/ByteReader.h"
#include "common/MemoryBuffer.h"

// A plain record: created by AtomTree::NewAtom inside the tree's record pool
// and never freed on its own. The links and the buffer pointer own nothing;
// the tree's pools own every record and every buffer.
//
// Header invariant: the first 8 bytes of Buffer are Size (big-endian) and the
// four Type bytes. Code that changes Size or Type by hand must rewrite them
// (AtomTree::SetAtomSize does).
struct Atom {
  uint32_t Size;         // whole atom, its 8 header bytes included
  uint32_t Type;         // four-character code, bytes in file order
  Atom* FirstChild;      // first atom of the child list, or null
  Atom* Next;            // next atom of the same sibling list, or null
  MemoryBuffer* Buffer;  // leaf: the whole atom; container, mdat: the header
  // A leaf that nothing reads from the tree ('mdat', 'free', a large atom of
  // a type no rule reads) keeps only its header in Buffer: this is where its
  // content (Size - 8 bytes) starts in the source file. 0 for an atom whose
  // Buffer holds all of it, and for every atom not read from a file.
  uint64_t SourceOffset = 0;
  // A container whose list of children ends with a 32-bit zero (QuickTime
  // user data may) holds those bytes in Buffer behind its header; Size
  // counts them after its children, and the writer writes them there.
  uint32_t ClosingBytes = 0;
  // Read with a 64-bit size: its header in the source is 8 bytes longer
  // than the 8 the tree holds, and the outline says the size it was read
  // with.
  bool ReadWithLargeSize = false;
};

// The size a container has with its children as they are now: its header,
// its children's sizes and its closing bytes.
inline uint32_t ContainerSize(const Atom& container, uint64_t childrenBytes) {
  return static_cast<uint32_t>(8 + childrenBytes + container.ClosingBytes);
}

// Whether the atom's content stays in the source file rather than in Buffer.
inline bool HasContentInSource(const Atom& atom) { return atom.SourceOffset != 0; }

// A bounds-checked view of the atom's bytes, header included. A container or
// a leaf whose content stays in the source holds only its header although
// Size counts its content, so the view ends where the buffer does when that
// comes first.
inline ByteReader AtomBytes(const Atom& atom) {
  if (atom.Buffer == nullptr) return ByteReader();
  return ByteReader(atom.Buffer->Data(), std::min<uint64_t>(atom.Size, atom.Buffer->Capacity()));
}
