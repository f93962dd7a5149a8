// Whether a PSP can play the streams, by the limits its owners measured
// (its maker published no complete list): one line for each property
// it cannot play, then a summary of the oldest system software that plays
// them, or that they must be re-encoded.
#pragma once

#include <string>
#include <vector>

#include "atomfix/tables/StreamProperties.h"
#include "atomfix/tree/Atom.h"

// The system software versions the limits name, oldest first.
enum class PspSystemSoftware { kAny, k330, k500, kNone };

// The oldest system software that plays the streams (kNone: none does, they
// must be re-encoded), as the report's summary says it.
PspSystemSoftware OldestPspSoftware(const VideoStreamProperties* video, const SoundStreamProperties* sound);

// The lines of the report, each beginning "PSP playback: ". A stream that
// is not there (null) is not judged; with neither there is no report.
std::vector<std::string> PspPlaybackReport(const VideoStreamProperties* video,
                                           const SoundStreamProperties* sound);

// The oldest system software that plays the streams, as a number (330 for
// 3.30; 0: every one), or -1 when they must be re-encoded.
int OldestPlayingSystemSoftware(const VideoStreamProperties* video, const SoundStreamProperties* sound);

// The report of the tracks (null: not there), their sample entries and
// tables read.
std::vector<std::string> TrackPlaybackReport(Atom* videoTrak, Atom* soundTrak);
