#include "ChunkWalker.h"

#include "ResultCodes.h"

HRESULT ChunkWalker::Init(const Atom* chunkOffsets, const Atom* sampleSizes, const Atom* sampleToChunk) {
  *this = ChunkWalker();
  failed_ = true;
  if (chunkOffsets == nullptr || sampleSizes == nullptr || sampleToChunk == nullptr) return E_POINTER;
  ChunkOffsetTable offsets;
  SampleSizeTable sizes;
  SampleToChunkTable runs;
  if (!offsets.Open(chunkOffsets) || !sizes.Open(sampleSizes) || !runs.Open(sampleToChunk)) {
    return kAtomfixMalformedInput;
  }
  Init(offsets, sizes, runs);
  return S_OK;
}

void ChunkWalker::Init(const ChunkOffsetTable& chunkOffsets, const SampleSizeTable& sampleSizes,
                       const SampleToChunkTable& sampleToChunk) {
  *this = ChunkWalker();
  chunkOffsets_ = chunkOffsets;
  sampleSizes_ = sampleSizes;
  sampleToChunk_ = sampleToChunk;
  EnterEntry(0);
}

// The walk reads an 'stsc' entry's fields once, when it enters the entry,
// rather than at every chunk: a long file has hundreds of thousands of
// chunks and few entries.
void ChunkWalker::EnterEntry(uint32_t entry) {
  stscIndex_ = entry;
  const bool present = entry < sampleToChunk_.Count();
  samplesPerChunk_ = present ? sampleToChunk_.SamplesPerChunk(entry) : 0;
  nextEntryFirstChunk_ = present && entry + 1 < sampleToChunk_.Count() ? sampleToChunk_.FirstChunk(entry + 1) : UINT64_MAX;
}

HRESULT ChunkWalker::NextChunk(ChunkInfo* chunk) {
  if (failed_) return kAtomfixMalformedInput;
  if (chunkIndex_ >= chunkOffsets_.Count()) return S_FALSE;

  const uint32_t samples = samplesPerChunk_;
  if (stscIndex_ >= sampleToChunk_.Count() || samples > sampleSizes_.SampleCount() - sampleIndex_) {
    failed_ = true;
    return kAtomfixMalformedInput;
  }

  // Nothing fails from here on, so *chunk is filled in place: a chunk built
  // aside and copied whole stalled on reading back fields just written.
  const uint32_t fixedSize = sampleSizes_.FixedSize();
  uint64_t sizeInBytes = 0;
  if (fixedSize != 0) {
    sizeInBytes = uint64_t{samples} * fixedSize;
    chunk->sampleSizes = ByteReader();
  } else {
    // In range: sampleIndex_ + samples <= the 'stsz' sample count.
    for (uint32_t i = 0; i < samples; ++i) sizeInBytes += sampleSizes_.SizeOf(sampleIndex_ + i);
    chunk->sampleSizes = sampleSizes_.Sizes(sampleIndex_, samples);
  }
  chunk->offsetInFile = chunkOffsets_.OffsetOf(chunkIndex_);
  chunk->sizeInBytes = sizeInBytes;
  chunk->firstSample = sampleIndex_;
  chunk->sampleCount = samples;
  chunk->fixedSampleSize = fixedSize;

  sampleIndex_ += samples;
  ++chunkIndex_;
  // The next entry applies from its first chunk (1-based) on; the walk moves
  // on by at most one entry per chunk.
  if (uint64_t{chunkIndex_} + 1 >= nextEntryFirstChunk_) EnterEntry(stscIndex_ + 1);
  return S_OK;
}
