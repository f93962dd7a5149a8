// The one mapping of a time from one timescale onto another.
#pragma once

#include <cstdint>

// time * multiplier / divisor.
struct TimeScaling {
  uint64_t multiplier = 1;
  uint64_t divisor = 1;
};

enum class Rounding {
  kNearest,  // halves away from zero: times of a stream, which must not drift
  kDown,     // toward zero: the frame delta the options give
  kUp,       // away from zero: an edit that must reach the end of the last sample
};

// The time on the other timescale, signed, without overflow of the
// intermediate product; saturated at the int64 range. 0 for a divisor of 0.
int64_t MapTime(int64_t time, TimeScaling scaling, Rounding rounding = Rounding::kNearest);
