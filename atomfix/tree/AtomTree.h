// The atom tree of one MP4 file: the pools that own every atom record and
// every atom buffer, the first top-level atom, and the operations that
// create, re-head, find, size and list atoms.
#pragma once

#include <cstdint>
#include <ostream>

#include "atomfix/tree/Atom.h"
#include "common/ObjectPool.h"
#include "platform/Win32.h"

// Ownership: every Atom record belongs to AllAtoms and every MemoryBuffer to
// AllBuffers, never to the tree links. Unlinking an atom frees nothing; both
// pools are released together by Clear or when the tree is destroyed, and
// every Atom pointer into the tree stays valid until then.
//
// Allocation failure while atoms are built is thrown as a bare HRESULT
// (E_OUTOFMEMORY); every other failure is a returned code.
class AtomTree {
 public:
  AtomTree();
  AtomTree(const AtomTree&) = delete;
  AtomTree& operator=(const AtomTree&) = delete;

  // Drops every atom and buffer.
  void Clear();

  // A new atom of size bytes (0 means 8; at least 8) and the given type
  // (0 means "ABCD"), zero-filled with its header in place, not linked into
  // the tree. Null when the record cannot be allocated; throws E_OUTOFMEMORY
  // when its buffer cannot.
  Atom* NewAtom(uint32_t type, uint32_t size);
  // Stores size and type (0 keeps the current value) and rewrites the
  // header bytes. The buffer is not grown. E_POINTER for a null atom.
  [[nodiscard]] HRESULT SetAtomSize(Atom* atom, uint32_t size, uint32_t type);
  // First atom of the given type in the sibling list from first (first
  // itself included); with recursive, each atom is tested before its
  // descendants and the siblings after it are searched too.
  static Atom* FindAtom(Atom* first, uint32_t type, bool recursive);
  // First 'uuid' atom of the sibling list (no descent) of at least 12 bytes
  // whose UUID starts with tag.
  static Atom* FindUuidAtom(Atom* first, uint32_t tag);
  // Last atom of the sibling list; null for a null first.
  static Atom* LastAtom(Atom* first);

  // Post-order: makes every container its header, the sum of its children
  // and its closing bytes, rewrites headers, prints one line per atom and
  // adds each size to total.
  [[nodiscard]] HRESULT FixUpAtomSizes(Atom* first, uint32_t& total, int depth);
  // FixUpAtomSizes from depth 1 and the "Total Size: " line.
  [[nodiscard]] HRESULT ListAtomSizes(Atom* first);
  // Pre-order listing; changes nothing. Callers pass depth 0.
  void DumpAtoms(Atom* first, int depth);

  // Where the outline of the tree goes (the reader's line per atom, the
  // listings and their markers): standard output, or nowhere once
  // HideOutline was called; every other line of the run is printed as it
  // would be with the outline.
  std::ostream& Outline() const { return *outline_; }
  void HideOutline();

  RecordPool AllAtoms;    // every Atom record, in creation order
  BufferPool AllBuffers;  // every atom buffer, in creation order
  Atom* TopLevelAtoms;    // first atom of the top-level list

 private:
  std::ostream* outline_;  // not owned: standard output or a stream without a buffer
};
