#include "atomfix/rewrite/TimingTables.h"

#include <algorithm>

#include "atomfix/tree/AtomRebuild.h"
#include "atomfix/tree/AtomTree.h"

namespace {

constexpr int64_t kInt32Max = INT32_MAX;
constexpr int64_t kInt32Min = INT32_MIN;

// Appends count samples of one value, merging runs of equal values into
// one entry as far as its 32-bit count goes.
void AppendRun(std::vector<TimingEntry>& entries, uint32_t value, uint64_t count = 1) {
  while (count > 0) {
    if (entries.empty() || entries.back().value != value || entries.back().count == UINT32_MAX) {
      entries.push_back({0, value});
    }
    const uint64_t taken = std::min<uint64_t>(count, UINT32_MAX - entries.back().count);
    entries.back().count += static_cast<uint32_t>(taken);
    count -= taken;
  }
}

// The new length of a duration when it and the time it starts at both map
// exactly, which makes every sample of a run of them map exactly; 0 when
// they do not.
uint64_t ExactlyMappedDelta(uint64_t start, uint32_t delta, TimeScaling scaling) {
  if (scaling.divisor == 0) return 0;
  const unsigned __int128 startScaled = static_cast<unsigned __int128>(start) * scaling.multiplier;
  const unsigned __int128 deltaScaled = static_cast<unsigned __int128>(delta) * scaling.multiplier;
  if (startScaled % scaling.divisor != 0 || deltaScaled % scaling.divisor != 0) return 0;
  const unsigned __int128 mapped = deltaScaled / scaling.divisor;
  return mapped > UINT64_MAX ? 0 : static_cast<uint64_t>(mapped);
}

// Gives back ticks lent to short samples from the last samples before them
// that can spare some (two ticks or more), each keeping one at least: the
// runs that pay are split where their paying samples start, and the tail
// of the table is rebuilt once. The ticks not given back are returned.
uint64_t RepayFromEarlier(std::vector<TimingEntry>& entries, uint64_t owed) {
  std::vector<TimingEntry> tail;  // the rebuilt tail, last run first
  size_t kept = entries.size();   // entries before the tail stay as they are
  while (kept > 0 && owed > 0) {
    const TimingEntry run = entries[--kept];
    if (run.value < 2) {
      tail.push_back(run);
      continue;
    }
    const uint64_t spare = run.value - 1;
    const uint64_t payers = std::min<uint64_t>(run.count, (owed + spare - 1) / spare);
    // Every payer but the first gives all it can spare; the first gives the rest.
    const uint64_t first = owed - (payers - 1) * spare;
    const uint64_t paid = std::min(owed, payers * spare);
    if (payers > 1) tail.push_back({static_cast<uint32_t>(payers - 1), 1});
    tail.push_back({1, static_cast<uint32_t>(run.value - std::min(first, spare))});
    if (run.count > payers) tail.push_back({static_cast<uint32_t>(run.count - payers), run.value});
    owed -= paid;
  }
  entries.resize(kept);
  for (auto run = tail.rbegin(); run != tail.rend(); ++run) AppendRun(entries, run->value, run->count);
  return owed;
}

// Running totals: each sample ends where its source end maps to, so
// rounding never adds up along the stream. A run of equal durations whose
// times all map exactly (44.1 kHz to 44.1 kHz, 1024 ticks at 24 kHz to
// 24 kHz) is taken whole: a long file has hundreds of thousands of samples.
// A sample too short for one tick of the new timescale (a microsecond at
// 90 kHz) gets one all the same, lent by the samples after it, or before
// it at the end, so the stream keeps its length; only a stream of more
// samples than ticks keeps a sample of 0 ticks.
void RetimeDeltas(const TrackTables& tables, RetimedTrack& out) {
  const TimeToSampleTable& stts = tables.timeToSample;
  uint64_t start = 0;
  int64_t newStart = 0;
  uint64_t lent = 0;  // ticks the samples so far last beyond their mapped ends
  for (uint32_t run = 0; run < stts.Count(); ++run) {
    const uint64_t count = SamplesInTimingRun(tables, run);
    const uint32_t delta = stts.Delta(run);
    const uint64_t exact = ExactlyMappedDelta(start, delta, out.scaling);
    const int64_t exactEnd = MapTime(static_cast<int64_t>(start + count * delta), out.scaling);
    if (lent == 0 && exact != 0 && exactEnd - newStart == static_cast<int64_t>(exact * count)) {
      if (exact > UINT32_MAX) out.fieldTooLarge = true;
      AppendRun(out.timeToSample, static_cast<uint32_t>(exact), count);
      start += count * delta;
      newStart = exactEnd;
      continue;
    }
    for (uint64_t i = 0; i < count; ++i) {
      const int64_t newEnd = MapTime(static_cast<int64_t>(start + delta), out.scaling);
      int64_t newDelta = newEnd - newStart;
      if (delta != 0 && newDelta == 0) {
        newDelta = 1;
        ++lent;
      } else if (lent > 0 && newDelta > 1) {
        const int64_t repaid = std::min<int64_t>(static_cast<int64_t>(lent), newDelta - 1);
        newDelta -= repaid;
        lent -= static_cast<uint64_t>(repaid);
      }
      if (newDelta > UINT32_MAX) out.fieldTooLarge = true;
      AppendRun(out.timeToSample, static_cast<uint32_t>(newDelta));
      start += delta;
      newStart = newEnd;
    }
  }
  if (lent > 0 && RepayFromEarlier(out.timeToSample, lent) != 0) out.zeroDuration = true;
  out.mediaDuration = static_cast<uint64_t>(newStart);
}

// Each sample's composition time (its start plus its offset) maps like its
// start, so the display order stays and an offset of whole frames stays
// whole frames. Offsets read signed (see CompositionOffsetTable).
void RetimeOffsets(const TrackTables& tables, RetimedTrack& out) {
  const CompositionOffsetTable& ctts = tables.compositionOffsets;
  out.hasCompositionOffsets = tables.compositionAtom != nullptr;
  out.compositionVersion = ctts.Version();
  SampleClock clock(tables);
  for (uint32_t entry = 0; entry < ctts.Count(); ++entry) {
    for (uint32_t i = 0; i < ctts.SampleCount(entry); ++i) {
      uint64_t start = 0;
      uint32_t delta = 0;
      if (!clock.Next(&start, &delta)) return;
      const int64_t sourceStart = static_cast<int64_t>(start);
      const int64_t offset =
          MapTime(sourceStart + ctts.Offset(entry), out.scaling) - MapTime(sourceStart, out.scaling);
      if (offset > kInt32Max || offset < kInt32Min) out.fieldTooLarge = true;
      AppendRun(out.compositionOffsets, static_cast<uint32_t>(offset));
      // Where the sample ends on the presentation's time line.
      const int64_t end = MapTime(static_cast<int64_t>(start + delta), out.scaling) + offset;
      if (end > 0 && static_cast<uint64_t>(end) > out.compositionEnd)
        out.compositionEnd = static_cast<uint64_t>(end);
    }
  }
}

// The source's empty edits (a stream that starts later than the other)
// before the edit that starts the media, in the new movie timescale; then
// that edit: the media from the source's first media time (an encoder's
// priming samples or B-frame delay), moved to the new media timescale. It
// lasts as long as the source's media edits together, so a trim at the end
// (an encoder's padding, a cut made in an editor) stays hidden, but never
// past the last sample the rewrite copied. Without an edit list, or with
// media edits of no length, it runs to the end of the last sample shown.
void RetimeEdits(const TrackTables& tables, uint32_t movieTimescale, uint32_t sourceMovieTimescale,
                 RetimedTrack& out) {
  const EditListTable& elst = tables.edits;
  const TimeScaling movieScaling{movieTimescale, sourceMovieTimescale};
  int64_t sourceMediaTime = 0;
  bool mediaEditSeen = false;
  uint64_t mediaEditsDuration = 0;  // in the source's movie timescale
  for (uint32_t i = 0; i < elst.Count(); ++i) {
    if (elst.MediaTime(i) >= 0) {
      if (!mediaEditSeen) sourceMediaTime = elst.MediaTime(i);
      mediaEditSeen = true;
      mediaEditsDuration += elst.SegmentDuration(i);
      continue;
    }
    if (mediaEditSeen) continue;
    const uint64_t duration =
        static_cast<uint64_t>(MapTime(static_cast<int64_t>(elst.SegmentDuration(i)), movieScaling));
    out.edits.push_back({duration, -1});
  }
  const int64_t mediaTime = MapTime(sourceMediaTime, out.scaling);
  if (mediaTime > kInt32Max) out.fieldTooLarge = true;
  // Composition offsets (B-frames) show the last samples later than they
  // are decoded.
  const uint64_t end = std::max(out.mediaDuration, out.compositionEnd);
  const uint64_t shown = end > static_cast<uint64_t>(mediaTime) ? end - static_cast<uint64_t>(mediaTime) : 0;
  // Rounded up, so the edit reaches the end of the last sample.
  uint64_t duration =
      static_cast<uint64_t>(MapTime(static_cast<int64_t>(std::min<uint64_t>(shown, INT64_MAX)),
                                    TimeScaling{movieTimescale, out.mediaTimescale}, Rounding::kUp));
  if (mediaEditsDuration != 0) {
    // The media the source's edits show, on the source's media time line,
    // moved as the samples' times move, then in the new movie timescale.
    const TimeScaling toSourceMedia{tables.mediaTimescale, sourceMovieTimescale};
    // Times from a damaged file are held far below the overflow of a sum.
    constexpr int64_t kTimeLimit = INT64_MAX / 4;
    const int64_t sourceSpan =
        MapTime(static_cast<int64_t>(std::min<uint64_t>(mediaEditsDuration, kTimeLimit)), toSourceMedia);
    const int64_t spanEnd =
        MapTime(std::min(sourceMediaTime, kTimeLimit) + std::min(sourceSpan, kTimeLimit), out.scaling);
    const int64_t span = spanEnd - mediaTime;
    const uint64_t edited =
        span > 0 ? static_cast<uint64_t>(MapTime(span, TimeScaling{movieTimescale, out.mediaTimescale})) : 0;
    duration = std::min(duration, edited);
  }
  out.edits.push_back({duration, mediaTime});
  for (const EditEntry& edit : out.edits) out.presentationDuration += edit.duration;
}

void RetimeTrack(const TrackTables& tables, uint32_t movieTimescale, uint32_t sourceMovieTimescale,
                 RetimedTrack& out) {
  RetimeOffsets(tables, out);
  RetimeEdits(tables, movieTimescale, sourceMovieTimescale, out);
}

void WriteEntries(ByteWriter& w, const std::vector<TimingEntry>& entries) {
  w.WriteU32(static_cast<uint32_t>(entries.size()));
  for (const TimingEntry& entry : entries) {
    w.WriteU32(entry.count);
    w.WriteU32(entry.value);
  }
}

}  // namespace

uint64_t OptionsFrameDelta(const AtomfixOptions& options) {
  return static_cast<uint64_t>(
      MapTime(options.timescale, TimeScaling{options.frmscale, options.frmrate}, Rounding::kDown));
}

RetimedTrack RetimeVideo(const TrackTables& tables, const AtomfixOptions& options,
                         uint32_t sourceMovieTimescale, VideoTiming timing) {
  RetimedTrack out;
  out.mediaTimescale = options.timescale;
  out.scaling = TimeScaling{options.timescale, tables.mediaTimescale};
  const TimeToSampleTable& stts = tables.timeToSample;
  if (IsConstantRate(tables) && timing == VideoTiming::kOptionsRate) {
    // The options' rate: the source's frame delta maps onto the new one, so
    // offsets and edits stay the same number of frames.
    const uint64_t delta = OptionsFrameDelta(options);
    const uint32_t sampleCount = tables.sampleSizes.SampleCount();
    if (stts.Delta(0) != 0) out.scaling = TimeScaling{delta, stts.Delta(0)};
    if (delta == 0) out.zeroDuration = true;
    if (delta > UINT32_MAX) out.fieldTooLarge = true;
    out.timeToSample.push_back({sampleCount, static_cast<uint32_t>(delta)});
    out.mediaDuration = delta * sampleCount;
  } else {
    RetimeDeltas(tables, out);
  }
  RetimeTrack(tables, options.timescale, sourceMovieTimescale, out);
  return out;
}

RetimedTrack RetimeSound(const TrackTables& tables, const AtomfixOptions& options,
                         uint32_t sourceMovieTimescale) {
  RetimedTrack out;
  out.mediaTimescale = options.sampling;
  out.scaling = TimeScaling{options.sampling, tables.mediaTimescale};
  RetimeDeltas(tables, out);
  RetimeTrack(tables, options.timescale, sourceMovieTimescale, out);
  return out;
}

void WriteTimingTables(AtomTree& tree, const TrackTables& tables, const RetimedTrack& retimed) {
  RebuildAtom(tree, tables.timeToSampleAtom, 0, [&](ByteWriter& w) {
    w.WriteU32(0);  // version, flags
    WriteEntries(w, retimed.timeToSample);
  });
  if (!retimed.hasCompositionOffsets) return;
  RebuildAtom(tree, tables.compositionAtom, 0, [&](ByteWriter& w) {
    // The source's version: players read version 0 offsets signed as well.
    w.WriteU8(retimed.compositionVersion);
    w.WriteU24(0);  // flags
    WriteEntries(w, retimed.compositionOffsets);
  });
}
