// Small helpers of the rewrite for finding, reading and patching atoms.
// Every access is bounds-checked against the atom's bytes (AtomBytes).
#pragma once

#include <cstdint>

#include "atomfix/Atom.h"
#include "common/ByteReader.h"

// AtomBytes for a pointer: empty for a null atom.
ByteReader AtomBytesOf(const Atom* atom);

// Big-endian field reads at an offset from the atom's first byte; 0 when the
// field does not lie wholly inside the atom's bytes.
uint8_t AtomU8At(const Atom* atom, uint64_t offset);
uint32_t AtomU32At(const Atom* atom, uint64_t offset);
uint64_t AtomU64At(const Atom* atom, uint64_t offset);

// In-place big-endian stores; false (nothing written) outside the atom's bytes.
bool PutAtomU32(Atom* atom, uint64_t offset, uint32_t value);
bool PutAtomU64(Atom* atom, uint64_t offset, uint64_t value);
bool PutAtomFourCC(Atom* atom, uint64_t offset, uint32_t code);

// The first atom of the type anywhere below trak, never outside it: a track
// that lacks an atom must not borrow the next track's.
Atom* FindInTrack(const Atom* trak, uint32_t type);
