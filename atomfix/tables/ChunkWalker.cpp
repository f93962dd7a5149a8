#include "atomfix/tables/ChunkWalker.h"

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
}
