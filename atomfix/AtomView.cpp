/*
 * Reads and patches fields inside an atom's bytes. Reads and stores all get their bounds from
 * AtomBytesOf, which turns a null atom into an empty view, so a read then yields 0 and a store
 * reports false.
 */
#include "atomfix/AtomView.h"

#include "atomfix/MovieFile.h"
#include "common/ByteWriter.h"

namespace {

uint8_t* WritableData(Atom* atom, uint64_t* size) {
  const ByteReader bytes = AtomBytesOf(atom);
  *size = bytes.Size();
  // The view is read-only; callers pass a non-const Atom, and its size is the limit their stores
  // are checked against.
  return const_cast<uint8_t*>(bytes.Data());
}

}  // namespace

ByteReader AtomBytesOf(const Atom* atom) { return atom != nullptr ? AtomBytes(*atom) : ByteReader(); }

uint8_t AtomU8At(const Atom* atom, uint64_t offset) {
  uint8_t value = 0;
  return AtomBytesOf(atom).ReadU8At(offset, &value) ? value : 0;
}

uint32_t AtomU32At(const Atom* atom, uint64_t offset) {
  uint32_t value = 0;
  // A stored 0 and a field cut short look the same to the caller.
  return AtomBytesOf(atom).ReadU32At(offset, &value) ? value : 0;
}

uint64_t AtomU64At(const Atom* atom, uint64_t offset) {
  uint64_t value = 0;
  return AtomBytesOf(atom).ReadU64At(offset, &value) ? value : 0;
}

bool PutAtomU32(Atom* atom, uint64_t offset, uint32_t value) {
  uint64_t size = 0;
  uint8_t* data = WritableData(atom, &size);
  return data != nullptr && PutU32At(data, size, offset, value);
}

bool PutAtomU64(Atom* atom, uint64_t offset, uint64_t value) {
  uint64_t size = 0;
  uint8_t* data = WritableData(atom, &size);
  return data != nullptr && PutU64At(data, size, offset, value);
}

bool PutAtomFourCC(Atom* atom, uint64_t offset, uint32_t code) {
  uint64_t size = 0;
  uint8_t* data = WritableData(atom, &size);
  return data != nullptr && PutFourCCAt(data, size, offset, code);
}

Atom* FindInTrack(const Atom* trak, uint32_t type) {
  // Starting at the first child keeps trak's siblings out of the search.
  return trak != nullptr ? MovieFile::FindAtom(trak->FirstChild, type, true) : nullptr;
}
