/*
 * Finds a track's table atoms under its 'trak', takes the timescale from the media header, then
 * opens a view over each table, with one flag for the chunk tables and one for the timing tables.
 */
#include "atomfix/tables/TrackTables.h"

#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tree/AtomView.h"
#include "atomfix/tree/AtomTree.h"
#include "common/FourCC.h"

TrackTables OpenTrackTables(Atom* trak) {
  TrackTables tables;
  tables.trak = trak;
  tables.mdhd = FindInMedia(trak, MakeFourCC("mdhd"));
  tables.sampleSizesAtom = FindInMedia(trak, MakeFourCC("stsz"));
  tables.chunkOffsetsAtom = FindInMedia(trak, MakeFourCC("stco"));
  // Either type fits the one field, since ChunkOffsetTable::Open picks 8- or 4-byte entries from
  // the atom's type.
  if (tables.chunkOffsetsAtom == nullptr) tables.chunkOffsetsAtom = FindInMedia(trak, MakeFourCC("co64"));
  tables.sampleToChunkAtom = FindInMedia(trak, MakeFourCC("stsc"));
  tables.timeToSampleAtom = FindInMedia(trak, MakeFourCC("stts"));
  tables.compositionAtom = FindInMedia(trak, MakeFourCC("ctts"));
  const Atom* edts =
      trak != nullptr ? AtomTree::FindAtom(trak->FirstChild, MakeFourCC("edts"), false) : nullptr;
  tables.editListAtom =
      edts != nullptr ? AtomTree::FindAtom(edts->FirstChild, MakeFourCC("elst"), false) : nullptr;

  MediaHeaderBox mdhd;
  // On a failed parse the timescale stays 0, for which MeasureBitRates returns zero rates.
  if (ParseHeaderBox(tables.mdhd, &mdhd) == HeaderFault::kNone) {
    tables.mediaTimescale = mdhd.times.timescale;
    tables.wideMediaDuration = mdhd.WideDuration();
  }
  // The first failure ends the chain, so without 'stsz' the other two views stay empty.
  tables.chunkTablesOpen = tables.sampleSizes.Open(tables.sampleSizesAtom) &&
                           tables.chunkOffsets.Open(tables.chunkOffsetsAtom) &&
                           tables.sampleToChunk.Open(tables.sampleToChunkAtom);
  // A missing 'ctts' passes, but a damaged one clears the flag even though 'stts' has opened.
  tables.timingTablesOpen =
      tables.timeToSample.Open(tables.timeToSampleAtom) &&
      (tables.compositionAtom == nullptr || tables.compositionOffsets.Open(tables.compositionAtom));
  // An edit list only shifts the start; a damaged one counts as none.
  if (!tables.edits.Open(tables.editListAtom)) tables.editListAtom = nullptr;
  return tables;
}
