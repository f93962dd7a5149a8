// Steps through one track's media data chunk by chunk, as its sample tables
// describe it.
#pragma once

#include <cstdint>

#include "atomfix/tree/Atom.h"
#include "atomfix/tables/SampleTables.h"
#include "common/ByteReader.h"
#include "common/ResultCodes.h"
#include "platform/Win32.h"

// One chunk of a track: where it lies in the source, how many bytes and
// samples it holds, and the sizes of those samples.
struct ChunkInfo {
  uint64_t offsetInFile = 0;  // the chunk's 'stco' or 'co64' entry
  uint64_t sizeInBytes = 0;   // all its samples together
  uint32_t firstSample = 0;   // 0-based number of its first sample in 'stsz'
  uint32_t sampleCount = 0;
  uint32_t fixedSampleSize = 0;  // 'stsz' fixed size; 0 when the sizes are listed
  ByteReader sampleSizes;        // the chunk's 'stsz' entries; empty with a fixed size
};

// Reads the chunk-offset, 'stsz' and 'stsc' tables of one track through
// their views and never changes them; the atoms' buffers must outlive the
// walker and must not be switched or resized while it walks (the rewrite
// gives rebuilt tables new buffers for that reason).
//
// The views hold every entry their counts announce, so a damaged table can
// make the walk fail but never read past an atom.
class ChunkWalker {
 public:
  // Opens the views of the three atoms and Inits over them: E_POINTER for a
  // missing atom, 0x80420065 (malformed input) for a table shorter than its
  // header or its entries.
  [[nodiscard]] HRESULT Init(const Atom* chunkOffsets, const Atom* sampleSizes, const Atom* sampleToChunk);
  // Sets the counters to 0 over views that are open.
  void Init(const ChunkOffsetTable& chunkOffsets, const SampleSizeTable& sampleSizes,
            const SampleToChunkTable& sampleToChunk);
  // S_OK with *chunk filled; S_FALSE when the track has no more chunks
  // (*chunk unchanged). 0x80420065 when the tables disagree: a chunk that
  // would take samples beyond those 'stsz' lists, or no 'stsc' entry for a
  // chunk. After a failure the walk stays ended.
  //
  // Inline: the rewrite walks every chunk twice, and a long file of small
  // samples has hundreds of thousands of them.
  [[nodiscard]] HRESULT NextChunk(ChunkInfo* chunk);
  // The same step for a walk that needs only how many samples each chunk
  // holds (the layout of the rewritten tables): *samples filled, neither
  // the offset read nor the sizes summed.
  [[nodiscard]] HRESULT NextChunkSamples(uint32_t* samples);

  // The 'stsz' sample count.
  uint32_t SampleCount() const { return sampleSizes_.SampleCount(); }
  // The samples of the chunks yielded so far.
  uint32_t SamplesWalked() const { return sampleIndex_; }
  uint32_t FixedSampleSize() const { return sampleSizes_.FixedSize(); }

 private:
  void EnterEntry(uint32_t entry);
  // Whether the next chunk may be yielded: S_FALSE at the end, 0x80420065
  // (the walk then ended) when no 'stsc' entry gives it samples 'stsz' has.
  // The chunks of an entry that EnterEntry found good pass on one compare:
  // every walk of the rewrite steps through each chunk, a long file of small
  // samples has hundreds of thousands of them, and the checks once cost as
  // much as the rest of the step.
  [[nodiscard]] HRESULT CheckNextChunk() {
    if (chunkIndex_ < checkedEnd_) return S_OK;
    if (failed_) return kAtomfixMalformedInput;
    if (chunkIndex_ >= chunkOffsets_.Count()) return S_FALSE;
    if (stscIndex_ >= sampleToChunk_.Count() ||
        samplesPerChunk_ > sampleSizes_.SampleCount() - sampleIndex_) {
      failed_ = true;
      checkedEnd_ = 0;
      return kAtomfixMalformedInput;
    }
    return S_OK;
  }
  // Moves the counters past the chunk just yielded.
  void PassChunk() {
    sampleIndex_ += samplesPerChunk_;
    ++chunkIndex_;
    // The next entry applies from its first chunk (1-based) on; the walk
    // moves on by at most one entry per chunk.
    if (uint64_t{chunkIndex_} + 1 >= nextEntryFirstChunk_) EnterEntry(stscIndex_ + 1);
  }

  ChunkOffsetTable chunkOffsets_;
  SampleSizeTable sampleSizes_;
  SampleToChunkTable sampleToChunk_;
  uint32_t chunkIndex_ = 0;                    // next chunk to yield
  uint32_t sampleIndex_ = 0;                   // first sample of the next chunk
  uint32_t stscIndex_ = 0;                     // 'stsc' entry of the next chunk
  uint32_t samplesPerChunk_ = 0;               // of that entry; 0 past the last
  uint64_t nextEntryFirstChunk_ = UINT64_MAX;  // of the entry after it; UINT64_MAX: none
  // The chunks below it need no check: they are chunks of the table, the
  // entry gives them their samples and 'stsz' lists those.
  uint64_t checkedEnd_ = 0;
  bool failed_ = false;
};

inline HRESULT ChunkWalker::NextChunk(ChunkInfo* chunk) {
  const HRESULT next = CheckNextChunk();
  if (next != S_OK) return next;
  const uint32_t samples = samplesPerChunk_;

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
  PassChunk();
  return S_OK;
}

inline HRESULT ChunkWalker::NextChunkSamples(uint32_t* samples) {
  const HRESULT next = CheckNextChunk();
  if (next != S_OK) return next;
  *samples = samplesPerChunk_;
  PassChunk();
  return S_OK;
}
