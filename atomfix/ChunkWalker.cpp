#include "ChunkWalker.h"

#include "FourCC.h"
#include "ResultCodes.h"

namespace {

// Table layouts (ISO/IEC 14496-12 8.7.3, 8.7.4, 8.7.5): after the 8-byte
// header and the 4 bytes of version and flags.
constexpr uint64_t kCountOffset = 12;         // 'stco', 'stsc': entry count
constexpr uint64_t kChunkOffsetsStart = 16;
constexpr uint64_t kStscEntriesStart = 16;
constexpr uint64_t kStscEntryBytes = 12;      // first chunk, samples per chunk, description
constexpr uint64_t kFixedSizeOffset = 12;     // 'stsz'
constexpr uint64_t kSampleCountOffset = 16;
constexpr uint64_t kSampleSizesStart = 20;

// The view of count entries of entryBytes each from byte start of the atom;
// false when the atom's bytes cannot hold them.
bool EntriesView(const ByteReader& atom, uint64_t start, uint64_t count, uint64_t entryBytes,
                 ByteReader* entries) {
  if (start > atom.Size() || !HasRoomForEntries(count, entryBytes, atom.Size() - start)) return false;
  *entries = ByteReader(atom.Data() + start, count * entryBytes);
  return true;
}

}  // namespace

HRESULT ChunkWalker::Init(const Atom* chunkOffsets, const Atom* sampleSizes, const Atom* sampleToChunk) {
  *this = ChunkWalker();
  if (chunkOffsets == nullptr || sampleSizes == nullptr || sampleToChunk == nullptr) {
    failed_ = true;
    return E_POINTER;
  }
  const ByteReader stco = AtomBytesOf(chunkOffsets);
  const ByteReader stsz = AtomBytesOf(sampleSizes);
  const ByteReader stsc = AtomBytesOf(sampleToChunk);
  bool ok = stco.ReadU32At(kCountOffset, &chunkCount_) &&
            EntriesView(stco, kChunkOffsetsStart, chunkCount_, 4, &chunkOffsets_) &&
            stsz.ReadU32At(kFixedSizeOffset, &fixedSampleSize_) &&
            stsz.ReadU32At(kSampleCountOffset, &sampleCount_) &&
            stsc.ReadU32At(kCountOffset, &stscCount_) &&
            EntriesView(stsc, kStscEntriesStart, stscCount_, kStscEntryBytes, &sampleToChunk_);
  // A fixed sample size replaces the list of sizes, which then is absent.
  if (ok && fixedSampleSize_ == 0) {
    ok = EntriesView(stsz, kSampleSizesStart, sampleCount_, 4, &sampleSizes_);
  }
  if (!ok) {
    *this = ChunkWalker();
    failed_ = true;
    return kAtomfixMalformedInput;
  }
  return S_OK;
}

HRESULT ChunkWalker::NextChunk(ChunkInfo* chunk) {
  if (failed_) return kAtomfixMalformedInput;
  if (chunkIndex_ >= chunkCount_) return S_FALSE;

  uint32_t offset = 0;
  uint32_t samples = 0;
  const bool tablesAgree = chunkOffsets_.ReadU32At(uint64_t{chunkIndex_} * 4, &offset) &&
                           sampleToChunk_.ReadU32At(uint64_t{stscIndex_} * kStscEntryBytes + 4, &samples) &&
                           samples <= sampleCount_ - sampleIndex_;
  if (!tablesAgree) {
    failed_ = true;
    return kAtomfixMalformedInput;
  }

  ChunkInfo next;
  next.offsetInFile = offset;
  next.firstSample = sampleIndex_;
  next.sampleCount = samples;
  next.fixedSampleSize = fixedSampleSize_;
  if (fixedSampleSize_ != 0) {
    next.sizeInBytes = uint64_t{samples} * fixedSampleSize_;
  } else {
    // In range: sampleIndex_ + samples <= sampleCount_, and Init checked the
    // view holds sampleCount_ entries.
    next.sampleSizes = ByteReader(sampleSizes_.Data() + uint64_t{sampleIndex_} * 4, uint64_t{samples} * 4);
    for (uint32_t i = 0; i < samples; ++i) {
      uint32_t size = 0;
      next.sampleSizes.ReadU32At(uint64_t{i} * 4, &size);
      next.sizeInBytes += size;
    }
  }
  *chunk = next;

  sampleIndex_ += samples;
  ++chunkIndex_;
  // The next entry applies from its first chunk (1-based) on; the walk moves
  // on by at most one entry per chunk.
  uint32_t nextFirstChunk = 0;
  if (stscIndex_ + 1 < stscCount_ &&
      sampleToChunk_.ReadU32At(uint64_t{stscIndex_ + 1} * kStscEntryBytes, &nextFirstChunk) &&
      uint64_t{chunkIndex_} + 1 >= nextFirstChunk) {
    ++stscIndex_;
  }
  return S_OK;
}
