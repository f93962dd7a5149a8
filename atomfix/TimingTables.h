// Retiming of the sample tables for the rewritten timescales: the
// time-to-sample ('stts') and composition-offset ('ctts') tables, rewritten
// in place (the chunk walkers never read them), and the edit that presents
// the retimed media.
#pragma once

#include <cstdint>

#include "Atom.h"
#include "AtomfixOptions.h"

// new time = old time * multiplier / divisor
struct TimeScaling {
  uint32_t multiplier = 1;
  uint32_t divisor = 1;
};

// Video. A table of one entry (a constant-rate source) becomes sampleCount
// samples of timescale * frmscale / frmrate each. A table of several entries
// keeps every sample's duration, each delta converted from sourceTimescale
// to the new timescale. ctts (may be null) is scaled by the same factor, so
// every composition offset stays the same number of frames. Returns that
// factor.
TimeScaling RetimeVideo(Atom* stts, Atom* ctts, uint32_t sampleCount, const AtomfixOptions& options,
                        uint32_t sourceTimescale);

// Sound. A table of one entry gets the count sampleCount; several entries
// keep their counts, which the checks found to add up to sampleCount. The
// deltas move from sourceTimescale to the new media timescale sampling, so
// the sound keeps its pace beside the picture. Returns the factor.
TimeScaling RetimeSound(Atom* stts, uint32_t sampleCount, uint32_t sampling, uint32_t sourceTimescale);

// The sum of all sample durations of stts, in its media timescale.
uint64_t MediaDuration(const Atom* stts);

// The media time at which the track's first non-empty edit starts (an
// encoder's priming samples or B-frame delay), from an 'edts' as the reader
// holds it (a container with its 'elst'); 0 without one.
uint64_t FirstEditMediaTime(const Atom* edts);

// time * scaling, truncated; 0 for a divisor of 0.
uint64_t ApplyScaling(uint64_t time, TimeScaling scaling);
