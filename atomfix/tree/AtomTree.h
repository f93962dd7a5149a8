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
// Allocation failure while atoms are built is the one failure that is
// thrown: ThrowOutOfMemory throws the bare HRESULT E_OUTOFMEMORY, and the
// entry routine catches it (a tree half built has nothing to return to
// through a dozen layers of builders). Every other failure is a returned
// code or a Refusal.
[[noreturn]] void ThrowOutOfMemory();

class AtomTree {
 public:
  AtomTree();
  AtomTree(const AtomTree&) = delete;
  AtomTree& operator=(const AtomTree&) = delete;

  // Drops every atom and buffer.
  void Clear();

  // A new atom of size bytes (0 means 8; at least 8) and the given type
  // (0 means "ABCD"), zero-filled with its header in place, not linked into
  // the tree. Never null: ThrowOutOfMemory when the record or its buffer
  // cannot be allocated.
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
  // and its closing bytes, and rewrites headers. Returns the sum of the
  // sizes of the list from first. Prints nothing.
  uint32_t FixUpAtomSizes(Atom* first);
  // Printers: one line per atom of the list from first, post-order with a
  // container's children's bytes (the sizes as FixUpAtomSizes left them),
  // and the "Total Size: " line.
  static void ListAtomSizes(std::ostream& out, const Atom* first);
  // Pre-order listing; changes nothing. Callers pass depth 0.
  static void DumpAtoms(std::ostream& out, const Atom* first, int depth);

  RecordPool AllAtoms;    // every Atom record, in creation order
  BufferPool AllBuffers;  // every atom buffer, in creation order
  Atom* TopLevelAtoms;    // first atom of the top-level list
};
