// The sample tables of one track, found inside its 'trak' and opened as
// typed views: the one place the rewrite reads a source table from.
#pragma once

#include "atomfix/tree/Atom.h"
#include "atomfix/tables/ChunkWalker.h"
#include "atomfix/tables/SampleTables.h"

struct TrackTables {
  Atom* trak = nullptr;
  Atom* mdhd = nullptr;
  Atom* sampleSizesAtom = nullptr;    // 'stsz'
  Atom* chunkOffsetsAtom = nullptr;   // 'stco' or 'co64'
  Atom* sampleToChunkAtom = nullptr;  // 'stsc'
  Atom* timeToSampleAtom = nullptr;   // 'stts'
  Atom* compositionAtom = nullptr;    // 'ctts', may be null
  Atom* editListAtom = nullptr;       // 'elst' of the track's 'edts'; null when absent or damaged

  SampleSizeTable sampleSizes;
  ChunkOffsetTable chunkOffsets;
  SampleToChunkTable sampleToChunk;
  TimeToSampleTable timeToSample;
  CompositionOffsetTable compositionOffsets;  // no entries without 'ctts'
  EditListTable edits;                        // no entries without 'elst'
  uint32_t mediaTimescale = 0;                // of 'mdhd'
  bool wideMediaDuration = false;             // 'mdhd' of version 1

  // Each view opened over its atom; false for a missing atom or one that
  // cannot hold what its counts announce.
  bool chunkTablesOpen = false;   // 'stsz', 'stco'/'co64', 'stsc'
  bool timingTablesOpen = false;  // 'stts', and 'ctts' where present
};

// A time-to-sample table of one entry is a constant-rate track: the entry
// stands for every sample of 'stsz', whatever its count says, and the
// rewrite gives the video the options' frame rate. A table of several
// entries says each run's count and keeps every sample's time.
inline bool IsConstantRate(const TrackTables& tables) { return tables.timeToSample.Count() == 1; }

// The samples run number run of 'stts' describes.
inline uint64_t SamplesInTimingRun(const TrackTables& tables, uint32_t run) {
  return IsConstantRate(tables) ? tables.sampleSizes.SampleCount() : tables.timeToSample.SampleCount(run);
}

// Whether the timing gives every sample 0 ticks (a muxer that wrote no
// durations): such a track has no time to keep. False without samples.
inline bool EverySampleLastsZero(const TrackTables& tables) {
  bool timed = false;
  for (uint32_t run = 0; run < tables.timeToSample.Count(); ++run) {
    if (SamplesInTimingRun(tables, run) == 0) continue;
    if (tables.timeToSample.Delta(run) != 0) return false;
    timed = true;
  }
  return timed;
}

// Steps through the samples of a time-to-sample table one by one: each
// sample's start and duration in the source's media timescale. A table of
// one entry stands for every sample of 'stsz', whatever its count says.
class SampleClock {
 public:
  explicit SampleClock(const TrackTables& tables) : tables_(tables) {}

  bool Next(uint64_t* start, uint32_t* delta) {
    const TimeToSampleTable& stts = tables_.timeToSample;
    while (entry_ < stts.Count() && inEntry_ >= SamplesInTimingRun(tables_, entry_)) {
      ++entry_;
      inEntry_ = 0;
    }
    if (entry_ >= stts.Count()) return false;
    *delta = stts.Delta(entry_);
    ++inEntry_;
    *start = time_;
    time_ += *delta;
    return true;
  }

 private:
  const TrackTables& tables_;
  uint32_t entry_ = 0;
  uint64_t inEntry_ = 0;
  uint64_t time_ = 0;
};

// The one walk over a track's chunks, for the verdict, the plan and the copy
// alike; the chunk tables must be open.
inline ChunkWalker WalkChunks(const TrackTables& tables) {
  ChunkWalker walker;
  walker.Init(tables.chunkOffsets, tables.sampleSizes, tables.sampleToChunk);
  return walker;
}

// Calls visit with every chunk the walk yields, up to a damage that ends it.
template <typename Visit>
void ForEachChunk(const TrackTables& tables, Visit visit) {
  ChunkWalker walker = WalkChunks(tables);
  ChunkInfo chunk;
  while (walker.NextChunk(&chunk) == S_OK) visit(chunk);
}

// Finds the track's atoms (never outside trak) and opens every view.
TrackTables OpenTrackTables(Atom* trak);
