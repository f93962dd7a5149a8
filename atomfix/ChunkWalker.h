// Steps through one track's media data chunk by chunk, as its sample tables
// describe it.
#pragma once

#include <cstdint>

#include "Atom.h"
#include "AtomView.h"
#include "ByteReader.h"
#include "Win32.h"

// One chunk of a track: where it lies in the source, how many bytes and
// samples it holds, and the sizes of those samples.
struct ChunkInfo {
  uint32_t offsetInFile = 0;     // the chunk's 'stco' entry
  uint64_t sizeInBytes = 0;      // all its samples together
  uint32_t firstSample = 0;      // 0-based number of its first sample in 'stsz'
  uint32_t sampleCount = 0;
  uint32_t fixedSampleSize = 0;  // 'stsz' fixed size; 0 when the sizes are listed
  ByteReader sampleSizes;        // the chunk's 'stsz' entries; empty with a fixed size
};

// Reads the 'stco', 'stsz' and 'stsc' atoms of one track in place and never
// changes them; the atoms' buffers must outlive the walker and must not be
// switched or resized while it walks (the rewrite gives rebuilt tables new
// buffers for that reason).
//
// Every table read goes through a view cut to its atom's bytes, so a damaged
// table can make the walk fail but never read past an atom.
class ChunkWalker {
 public:
  // Sets the counters to 0 and checks that each table holds the entries its
  // count announces: E_POINTER for a missing atom, 0x80420065 (malformed
  // input) for a table shorter than its header or its entries.
  HRESULT Init(const Atom* chunkOffsets, const Atom* sampleSizes, const Atom* sampleToChunk);
  // S_OK with *chunk filled; S_FALSE when the track has no more chunks
  // (*chunk unchanged). 0x80420065 when the tables disagree: a chunk that
  // would take samples beyond those 'stsz' lists, or no 'stsc' entry for a
  // chunk. After a failure the walk stays ended.
  HRESULT NextChunk(ChunkInfo* chunk);

  uint32_t ChunkCount() const { return chunkCount_; }
  // The 'stsz' sample count.
  uint32_t SampleCount() const { return sampleCount_; }
  uint32_t FixedSampleSize() const { return fixedSampleSize_; }

 private:
  ByteReader chunkOffsets_;   // 'stco' entries
  ByteReader sampleSizes_;    // 'stsz' entries (empty with a fixed size)
  ByteReader sampleToChunk_;  // 'stsc' entries
  uint32_t chunkCount_ = 0;
  uint32_t sampleCount_ = 0;
  uint32_t fixedSampleSize_ = 0;
  uint32_t stscCount_ = 0;
  uint32_t chunkIndex_ = 0;   // next chunk to yield
  uint32_t sampleIndex_ = 0;  // first sample of the next chunk
  uint32_t stscIndex_ = 0;    // 'stsc' entry of the next chunk
  bool failed_ = false;
};
