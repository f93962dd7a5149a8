#include "atomfix/tables/SampleTables.h"

#include "common/FourCC.h"

namespace {

constexpr uint64_t kVersionOffset = 8;
constexpr uint64_t kCountOffset = 12;  // after the header, version and flags
constexpr uint64_t kEntriesStart = 16;

// The view of count entries of entryBytes each from byte start of the atom,
// or null when the atom's bytes cannot hold them.
const uint8_t* EntriesIn(const ByteReader& atom, uint64_t start, uint64_t count, uint64_t entryBytes) {
  if (start > atom.Size() || !HasRoomForEntries(count, entryBytes, atom.Size() - start)) return nullptr;
  return atom.Data() + start;
}

}  // namespace

// Sets nothing unless the whole table fits.
bool TableEntries::OpenEntries(const Atom* atom, uint64_t countOffset, uint64_t entriesStart,
                               uint64_t entryBytes) {
  const ByteReader bytes = atom != nullptr ? AtomBytes(*atom) : ByteReader();
  uint8_t version = 0;
  uint32_t count = 0;
  if (!bytes.ReadU8At(kVersionOffset, &version) || !bytes.ReadU32At(countOffset, &count)) return false;
  entries_ = EntriesIn(bytes, entriesStart, count, entryBytes);
  if (entries_ == nullptr) return false;
  version_ = version;
  entryBytes_ = entryBytes;
  count_ = count;
  return true;
}

bool SampleSizeTable::Open(const Atom* stsz) {
  *this = SampleSizeTable();
  static constexpr uint64_t kFixedSizeOffset = 12;
  static constexpr uint64_t kSampleCountOffset = 16;
  static constexpr uint64_t kSizesStart = 20;
  const ByteReader bytes = stsz != nullptr ? AtomBytes(*stsz) : ByteReader();
  uint32_t fixedSize = 0;
  uint32_t sampleCount = 0;
  if (!bytes.ReadU32At(kFixedSizeOffset, &fixedSize) || !bytes.ReadU32At(kSampleCountOffset, &sampleCount)) {
    return false;
  }
  // A fixed sample size replaces the list of sizes, which then is absent.
  if (fixedSize == 0) {
    sizes_ = EntriesIn(bytes, kSizesStart, sampleCount, 4);
    if (sizes_ == nullptr) return false;
  }
  fixedSize_ = fixedSize;
  sampleCount_ = sampleCount;
  return true;
}

uint64_t SampleSizeTable::SumSizes() const {
  if (fixedSize_ != 0) return uint64_t{fixedSize_} * sampleCount_;
  uint64_t total = 0;
  for (uint64_t i = 0; i < sampleCount_; ++i) total += LoadTableU32(sizes_ + 4 * i);
  return total;
}

bool ChunkOffsetTable::Open(const Atom* chunkOffsets) {
  *this = ChunkOffsetTable();
  if (chunkOffsets == nullptr) return false;
  const uint64_t entryBytes = chunkOffsets->Type == MakeFourCC("co64") ? 8 : 4;
  return OpenEntries(chunkOffsets, kCountOffset, kEntriesStart, entryBytes);
}

bool SampleToChunkTable::Open(const Atom* stsc) {
  *this = SampleToChunkTable();
  return OpenEntries(stsc, kCountOffset, kEntriesStart, 12);
}

bool TimeToSampleTable::Open(const Atom* stts) {
  *this = TimeToSampleTable();
  if (!OpenEntries(stts, kCountOffset, kEntriesStart, 8)) return false;
  for (uint32_t i = 0; i < Count(); ++i) {
    totalSamples_ += SampleCount(i);
    totalDuration_ += uint64_t{SampleCount(i)} * Delta(i);
  }
  return true;
}

bool CompositionOffsetTable::Open(const Atom* ctts) {
  *this = CompositionOffsetTable();
  return OpenEntries(ctts, kCountOffset, kEntriesStart, 8);
}

bool EditListTable::Open(const Atom* elst) {
  *this = EditListTable();
  // Version 1 entries hold a 64-bit duration and media time, version 0
  // 32-bit ones; both end with the 32-bit rate.
  uint8_t version = 0;
  if (elst == nullptr || !AtomBytes(*elst).ReadU8At(kVersionOffset, &version)) return false;
  return OpenEntries(elst, kCountOffset, kEntriesStart, version == 1 ? 20 : 12);
}
