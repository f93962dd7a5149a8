// Retiming of a track for the rewritten timescales: the time-to-sample
// ('stts') and composition-offset ('ctts') tables and the edit list, worked
// out from the source's tables before anything changes, then written as new
// atoms.
#pragma once

#include <cstdint>
#include <vector>

#include "atomfix/options/AtomfixOptions.h"
#include "atomfix/tables/TimeMapping.h"
#include "atomfix/tables/TrackTables.h"

class AtomTree;

struct TimingEntry {
  uint32_t count;
  uint32_t value;  // a duration, or an offset's 32 bits (signed)
  bool operator==(const TimingEntry&) const = default;
};

struct EditEntry {
  uint64_t duration;  // in the new movie timescale
  int64_t mediaTime;  // in the new media timescale; -1: an empty edit
  bool operator==(const EditEntry&) const = default;
};

// One track's new timing.
struct RetimedTrack {
  uint32_t mediaTimescale = 0;  // the new one
  TimeScaling scaling;          // source media time to new media time
  std::vector<TimingEntry> timeToSample;
  bool hasCompositionOffsets = false;
  uint8_t compositionVersion = 0;
  std::vector<TimingEntry> compositionOffsets;
  std::vector<EditEntry> edits;
  uint64_t mediaDuration = 0;         // all samples, in the new media timescale
  uint64_t compositionEnd = 0;        // the latest end of a sample shown, likewise
  uint64_t presentationDuration = 0;  // all edits, in the new movie timescale
  // What could not be kept: a sample that had a duration would get 0 ticks,
  // or a value does not fit its 32-bit field ('stts' delta, 'ctts' offset,
  // 'elst' media time).
  bool zeroDuration = false;
  bool fieldTooLarge = false;
};

// The frame delta the options give: timescale * frmscale / frmrate,
// truncated; 0 for a frmrate of 0.
uint64_t OptionsFrameDelta(const AtomfixOptions& options);

// Where the video's new frame times come from.
enum class VideoTiming {
  kSourceTimes,  // every sample keeps its time
  kOptionsRate,  // a constant-rate source takes frmrate / frmscale
};

// Video. With kOptionsRate a table of one entry (a constant-rate source)
// becomes one entry of every sample, each timescale * frmscale / frmrate
// long. A table of several entries, and any table with kSourceTimes, keeps
// every sample's time: sample i ends at round(end_i * timescale / source
// timescale), so the stream keeps its length within one tick; a sample
// that would get 0 ticks gets one, lent by its neighbours. Composition
// offsets and the edits' media times move with the samples' times.
RetimedTrack RetimeVideo(const TrackTables& tables, const AtomfixOptions& options,
                         uint32_t sourceMovieTimescale, VideoTiming timing = VideoTiming::kOptionsRate);

// Sound: every sample's time moves from the source's media timescale to
// sampling as for video tables of several entries; a table of one entry
// counts every sample of 'stsz'.
RetimedTrack RetimeSound(const TrackTables& tables, const AtomfixOptions& options,
                         uint32_t sourceMovieTimescale);

// Rebuilds the track's 'stts' and (where the source has one) 'ctts' from
// retimed, in new buffers.
void WriteTimingTables(AtomTree& tree, const TrackTables& tables, const RetimedTrack& retimed);
