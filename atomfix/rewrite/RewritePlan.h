// What the rewrite will do, decided before it changes the tree or writes a
// byte: the kept tracks with their tables and new timing, their new IDs,
// the sizes of the output, and every refusal.
#pragma once

#include <cstdint>

#include "atomfix/options/AtomfixOptions.h"
#include "atomfix/rewrite/SourceSettings.h"
#include "atomfix/rewrite/TimingTables.h"
#include "atomfix/tables/HeaderBoxes.h"
#include "atomfix/tables/StreamProperties.h"
#include "atomfix/tables/TrackTables.h"
#include "atomfix/tree/AtomTree.h"
#include "atomfix/tree/Refusal.h"
#include "platform/Win32.h"

// Where the plan points: every Atom* of a plan (moov, mvhd, a track's
// tkhd, hdlr and the atoms of its tables) is a record of the tree the plan
// was made from, valid while that tree is (AtomTree's pools own every
// record, and nothing is freed before Clear; the restructure unlinks atoms
// but frees none). The table views (TrackTables) read the buffers those
// atoms had when the plan was made: a rebuild (RebuildAtom) gives an atom a
// fresh buffer and leaves the old one as it was, so the views keep reading
// the source's bytes while the atoms hold the rewritten ones.
//
// One kept track. Its tables are views over the source's atoms in the tree,
// which hold every table once.
struct TrackPlan {
  Atom* tkhd = nullptr;
  Atom* hdlr = nullptr;
  TrackTables tables;
  // The source's headers as parsed; the rewrite changes its fields in a
  // copy and writes that.
  TrackHeaderBox trackHeader;
  MediaHeaderBox mediaHeader;
  RetimedTrack retimed;
  uint32_t oldTrackId = 0;
  uint32_t newTrackId = 0;  // 1 for the kept track that comes first in 'moov', 2 for the other

  Atom* trak() const { return tables.trak; }
  // The plan refused tracks whose samples would not fit a 32-bit 'mdat'.
  uint32_t SamplesSize() const { return static_cast<uint32_t>(tables.sampleSizes.TotalBytes()); }
  uint32_t SampleCount() const { return tables.sampleSizes.SampleCount(); }
};

struct RewritePlan {
  // The options given, and the source's settings for the others.
  AtomfixOptions options;
  VideoProfile videoProfile;
  // What the source's streams are, read once for the settings and the
  // playback report.
  VideoStreamProperties videoStream;
  SoundStreamProperties soundStream;
  Atom* moov = nullptr;
  Atom* mvhd = nullptr;
  MovieHeaderBox movieHeader;  // the source's, as parsed
  TrackPlan video;
  TrackPlan sound;

  // The samples of both tracks behind the 8-byte header of the new 'mdat'.
  uint32_t MediaDataSize() const { return video.SamplesSize() + sound.SamplesSize() + 8; }
  // The movie lasts as long as its longest track is shown.
  uint64_t PresentationDuration() const;
};

// Checks the options and the source tree for everything the rewrite needs;
// a refusal names what is missing, in the line the run prints:
// - frmrate, frmscale, timescale or sampling of 0, or a movie or media
//   timescale of 0 in the source: 0x80420064 (invalid arguments);
// - no 'moov' with a video or a sound track, damaged headers, a track
//   without its sample tables, tables that disagree, a sample outside the
//   source file of sourceBytes bytes: 0x80420065 (malformed input);
// - only a video or only a sound track, a track without samples, a
//   fragmented source, an output of 4 GiB or more: E_FAIL.
// No refusal, with *plan filled, when the rewrite can go ahead. Reads the
// tree only.
// The settings not given (see OptionsGiven) come from the source's streams
// (SettingsFromSource); without a frame rate given the video keeps its own
// timing.
[[nodiscard]] Refusal PlanRewrite(const AtomTree& tree, const AtomfixOptions& options,
                                  const OptionsGiven& given, uint64_t sourceBytes, RewritePlan* plan);

// The line of a source whose output would not fit 32-bit chunk offsets.
inline constexpr const char kOutputTooLarge[] = "Unsupported source: the output would be 4 GiB or more";
