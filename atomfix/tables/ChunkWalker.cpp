#include "atomfix/tables/ChunkWalker.h"

#include <algorithm>

#include "common/ResultCodes.h"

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
  nextEntryFirstChunk_ =
      present && entry + 1 < sampleToChunk_.Count() ? sampleToChunk_.FirstChunk(entry + 1) : UINT64_MAX;
  checkedEnd_ = chunkIndex_;
  if (!present || failed_) return;
  // The entry gives its samples to the chunk it is entered at, and to every
  // later one before the next entry's first chunk (1-based, so the index
  // below is that chunk's); an entry out of order gives them to one chunk.
  const uint64_t beforeNextEntry = nextEntryFirstChunk_ == 0 ? 0 : nextEntryFirstChunk_ - 1;
  const uint64_t entryEnd = std::min<uint64_t>(std::max<uint64_t>(uint64_t{chunkIndex_} + 1, beforeNextEntry),
                                               chunkOffsets_.Count());
  if (entryEnd <= chunkIndex_) return;
  // Of those, the chunks whose samples 'stsz' still lists (32-bit factors:
  // the product fits).
  const uint64_t chunks = entryEnd - chunkIndex_;
  const uint64_t samplesLeft = sampleSizes_.SampleCount() - sampleIndex_;
  checkedEnd_ =
      chunkIndex_ + (chunks * samplesPerChunk_ <= samplesLeft ? chunks : samplesLeft / samplesPerChunk_);
}
