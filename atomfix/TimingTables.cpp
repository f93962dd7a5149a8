#include "TimingTables.h"

#include "AtomView.h"
#include "FourCC.h"
#include "MediaHeaders.h"
#include "MovieFile.h"
#include "SampleTables.h"

namespace {

constexpr uint64_t kEntriesStart = 16;
constexpr uint64_t kEntryBytes = 8;  // sample count, then the delta or offset

uint64_t ValueOffset(uint64_t entry) { return kEntriesStart + entry * kEntryBytes + 4; }

// Multiplies every delta of stts by multiplier / divisor; a factor of 1
// leaves the table as it is.
void ScaleDeltas(Atom* stts, TimeScaling scaling) {
  TimeToSampleTable table;
  if (scaling.multiplier == scaling.divisor || !table.Open(stts)) return;
  for (uint32_t i = 0; i < table.Count(); ++i) {
    PutAtomU32(stts, ValueOffset(i), static_cast<uint32_t>(ApplyScaling(table.Delta(i), scaling)));
  }
}

// Version 1 of 'ctts' holds signed offsets (ISO/IEC 14496-12 8.6.1.3).
void ScaleOffsets(Atom* ctts, TimeScaling scaling) {
  CompositionOffsetTable table;
  if (ctts == nullptr || scaling.multiplier == scaling.divisor || !table.Open(ctts)) return;
  const bool isSigned = table.Version() == 1;
  for (uint32_t i = 0; i < table.Count(); ++i) {
    const int64_t offset = isSigned ? int64_t{table.Offset(i)} : int64_t{static_cast<uint32_t>(table.Offset(i))};
    const uint64_t magnitude = static_cast<uint64_t>(offset < 0 ? -offset : offset);
    const int64_t scaledMagnitude = static_cast<int64_t>(ApplyScaling(magnitude, scaling));
    const uint32_t scaled = static_cast<uint32_t>(offset < 0 ? -scaledMagnitude : scaledMagnitude);
    PutAtomU32(ctts, ValueOffset(i), scaled);
  }
}

uint32_t EntryCount(const Atom* stts) {
  TimeToSampleTable table;
  return table.Open(stts) ? table.Count() : 0;
}

}  // namespace

TimeScaling RetimeVideo(Atom* stts, Atom* ctts, uint32_t sampleCount, const AtomfixOptions& options,
                        uint32_t sourceTimescale) {
  TimeScaling scaling{options.timescale, sourceTimescale};
  if (EntryCount(stts) == 1) {
    TimeToSampleTable table;
    const uint32_t sourceDelta = table.Open(stts) ? table.Delta(0) : 0;
    const uint32_t delta = static_cast<uint32_t>(ScaleTime(options.timescale, options.frmscale, options.frmrate));
    PutAtomU32(stts, kEntriesStart, sampleCount);
    PutAtomU32(stts, ValueOffset(0), delta);
    if (sourceDelta != 0) scaling = TimeScaling{delta, sourceDelta};
  } else {
    ScaleDeltas(stts, scaling);
  }
  ScaleOffsets(ctts, scaling);
  return scaling;
}

TimeScaling RetimeSound(Atom* stts, uint32_t sampleCount, uint32_t sampling, uint32_t sourceTimescale) {
  const TimeScaling scaling{sampling, sourceTimescale};
  if (EntryCount(stts) == 1) PutAtomU32(stts, kEntriesStart, sampleCount);
  ScaleDeltas(stts, scaling);
  return scaling;
}

uint64_t MediaDuration(const Atom* stts) {
  TimeToSampleTable table;
  return table.Open(stts) ? table.TotalDuration() : 0;
}

uint64_t FirstEditMediaTime(const Atom* edts) {
  const Atom* elst = edts != nullptr ? MovieFile::FindAtom(edts->FirstChild, MakeFourCC("elst"), false) : nullptr;
  EditListTable edits;
  if (!edits.Open(elst)) return 0;
  for (uint32_t i = 0; i < edits.Count(); ++i) {
    if (edits.MediaTime(i) >= 0) return static_cast<uint64_t>(edits.MediaTime(i));
  }
  return 0;
}

uint64_t ApplyScaling(uint64_t time, TimeScaling scaling) {
  return ScaleTime(time, scaling.multiplier, scaling.divisor);
}
