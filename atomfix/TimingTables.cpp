#include "TimingTables.h"

#include "AtomView.h"
#include "FourCC.h"
#include "MediaHeaders.h"
#include "MovieFile.h"

namespace {

constexpr uint64_t kVersionOffset = 8;
constexpr uint64_t kEntryCountOffset = 12;
constexpr uint64_t kEntriesStart = 16;
constexpr uint64_t kEntryBytes = 8;  // sample count, then the delta or offset

uint32_t EntryCount(const Atom* table) { return AtomU32At(table, kEntryCountOffset); }
uint64_t ValueOffset(uint64_t entry) { return kEntriesStart + entry * kEntryBytes + 4; }

// Multiplies every delta of stts by multiplier / divisor; a factor of 1
// leaves the table as it is.
void ScaleDeltas(Atom* stts, TimeScaling scaling) {
  if (scaling.multiplier == scaling.divisor) return;
  for (uint64_t i = 0; i < EntryCount(stts); ++i) {
    const uint32_t delta = AtomU32At(stts, ValueOffset(i));
    PutAtomU32(stts, ValueOffset(i), static_cast<uint32_t>(ApplyScaling(delta, scaling)));
  }
}

// Version 1 of 'ctts' holds signed offsets (ISO/IEC 14496-12 8.6.1.3).
void ScaleOffsets(Atom* ctts, TimeScaling scaling) {
  if (ctts == nullptr || scaling.multiplier == scaling.divisor) return;
  const bool isSigned = AtomU8At(ctts, kVersionOffset) == 1;
  for (uint64_t i = 0; i < EntryCount(ctts); ++i) {
    const uint32_t stored = AtomU32At(ctts, ValueOffset(i));
    const int64_t offset = isSigned ? int64_t{static_cast<int32_t>(stored)} : int64_t{stored};
    const uint64_t magnitude = static_cast<uint64_t>(offset < 0 ? -offset : offset);
    const int64_t scaledMagnitude = static_cast<int64_t>(ApplyScaling(magnitude, scaling));
    const uint32_t scaled = static_cast<uint32_t>(offset < 0 ? -scaledMagnitude : scaledMagnitude);
    PutAtomU32(ctts, ValueOffset(i), scaled);
  }
}

}  // namespace

TimeScaling RetimeVideo(Atom* stts, Atom* ctts, uint32_t sampleCount, const AtomfixOptions& options,
                        uint32_t sourceTimescale) {
  TimeScaling scaling{options.timescale, sourceTimescale};
  if (EntryCount(stts) == 1) {
    const uint32_t sourceDelta = AtomU32At(stts, ValueOffset(0));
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
  uint64_t duration = 0;
  for (uint64_t i = 0; i < EntryCount(stts); ++i) {
    duration += uint64_t{AtomU32At(stts, kEntriesStart + i * kEntryBytes)} * AtomU32At(stts, ValueOffset(i));
  }
  return duration;
}

uint64_t FirstEditMediaTime(const Atom* edts) {
  const Atom* elst = edts != nullptr ? MovieFile::FindAtom(edts->FirstChild, MakeFourCC("elst"), false) : nullptr;
  // Version 1 entries hold a 64-bit duration and media time, version 0
  // 32-bit ones; a media time of -1 marks an empty edit (a delay).
  const bool wide = AtomU8At(elst, kVersionOffset) == 1;
  const uint64_t entryBytes = wide ? 20 : 12;
  for (uint64_t i = 0; i < EntryCount(elst); ++i) {
    const uint64_t at = kEntriesStart + i * entryBytes + (wide ? 8 : 4);
    const int64_t mediaTime = wide ? static_cast<int64_t>(AtomU64At(elst, at))
                                   : int64_t{static_cast<int32_t>(AtomU32At(elst, at))};
    if (mediaTime >= 0) return static_cast<uint64_t>(mediaTime);
  }
  return 0;
}

uint64_t ApplyScaling(uint64_t time, TimeScaling scaling) {
  return ScaleTime(time, scaling.multiplier, scaling.divisor);
}
