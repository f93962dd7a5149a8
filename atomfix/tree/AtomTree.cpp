/*
 * Creates atoms, rewrites their headers and searches their sibling lists. A new atom takes its
 * record from one pool and its buffer from another, and both stay there until Clear or the tree's
 * destruction. Creating and resizing end in the same header writer, so the first eight buffer
 * bytes follow the Size and Type fields. The searches only follow links and return null when
 * nothing matches.
 */
#include "atomfix/tree/AtomTree.h"

#include <iostream>

#include "common/ByteWriter.h"
#include "common/FourCC.h"
#include "common/MemoryBuffer.h"

namespace {

constexpr uint32_t kPlaceholderType = MakeFourCC("ABCD");
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kUuidTagEnd = 12;  // header plus the four tag bytes

// Keeps the header invariant: bytes 0..7 are Size big-endian and the Type bytes.
void WriteAtomHeader(const Atom& atom) {
  // An atom may have no buffer; then its fields alone carry size and type.
  if (atom.Buffer == nullptr) return;
  uint8_t* data = atom.Buffer->Data();
  const uint64_t capacity = atom.Buffer->Capacity();
  PutU32At(data, capacity, 0, atom.Size);
  PutFourCCAt(data, capacity, 4, atom.Type);
}

}  // namespace

void ThrowOutOfMemory() { throw E_OUTOFMEMORY; }

AtomTree::AtomTree() : AllAtoms(sizeof(Atom)), TopLevelAtoms(nullptr) {}

// Buffers go before the records: members are destroyed in reverse order.
void AtomTree::Clear() {
  AllBuffers.Clear();
  AllAtoms.Clear();
  TopLevelAtoms = nullptr;
}

Atom* AtomTree::NewAtom(uint32_t type, uint32_t size) {
  if (type == 0) type = kPlaceholderType;
  if (size == 0) size = kHeaderBytes;
  Atom* atom = AllAtoms.New<Atom>();
  if (atom == nullptr) ThrowOutOfMemory();
  *atom = Atom{size, type, nullptr, nullptr, nullptr};
  // The record already belongs to AllAtoms here, so a throw below does not leak it.
  atom->Buffer = AllBuffers.NewBuffer();
  if (atom->Buffer == nullptr || FAILED(atom->Buffer->Resize(size, ResizeFlags::kZeroFill)))
    ThrowOutOfMemory();
  WriteAtomHeader(*atom);
  return atom;
}

HRESULT AtomTree::SetAtomSize(Atom* atom, uint32_t size, uint32_t type) {
  if (atom == nullptr) return E_POINTER;
  if (size != 0) atom->Size = size;
  if (type != 0) atom->Type = type;
  WriteAtomHeader(*atom);
  return S_OK;
}

Atom* AtomTree::FindAtom(Atom* first, uint32_t type, bool recursive) {
  for (Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->Type == type) return atom;
    if (recursive) {
      // Recursion goes one level per nesting depth; siblings are taken by the loop, so a long list
      // costs no stack.
      Atom* found = FindAtom(atom->FirstChild, type, true);
      if (found != nullptr) return found;
    }
  }
  return nullptr;
}

Atom* AtomTree::FindUuidAtom(Atom* first, uint32_t tag) {
  static constexpr uint32_t kUuid = MakeFourCC("uuid");
  for (Atom* atom = first; atom != nullptr; atom = atom->Next) {
    if (atom->Type != kUuid || atom->Size < kUuidTagEnd) continue;
    uint32_t atomTag = 0;
    // A tag that cannot be read skips this atom and does not end the search.
    if (AtomBytes(*atom).ReadFourCCAt(kHeaderBytes, &atomTag) && atomTag == tag) return atom;
  }
  return nullptr;
}

Atom* AtomTree::LastAtom(Atom* first) {
  if (first == nullptr) return nullptr;
  Atom* atom = first;
  while (atom->Next != nullptr) atom = atom->Next;
  return atom;
}
