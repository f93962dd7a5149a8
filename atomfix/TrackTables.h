// The sample tables of one track, found inside its 'trak' and opened as
// typed views: the one place the rewrite reads a source table from.
#pragma once

#include "atomfix/Atom.h"
#include "atomfix/SampleTables.h"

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

  // Each view opened over its atom; false for a missing atom or one that
  // cannot hold what its counts announce.
  bool chunkTablesOpen = false;   // 'stsz', 'stco'/'co64', 'stsc'
  bool timingTablesOpen = false;  // 'stts', and 'ctts' where present
};

// Finds the track's atoms (never outside trak) and opens every view.
TrackTables OpenTrackTables(Atom* trak);
