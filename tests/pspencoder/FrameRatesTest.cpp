// The frame rate the handheld gets for a source's.
#include <gtest/gtest.h>

#include "pspencoder/FrameRates.h"

namespace {

using pspencoder::FrameRate;
using pspencoder::PlayableFrameRate;

struct RateCase {
  FrameRate source;
  bool steadyRatesOnly;
  FrameRate wanted;
};

TEST(FrameRatesTest, KeepsWhatPlaysAndBringsTheRestToTheNearestThatDoes) {
  const RateCase cases[] = {
      {{60, 1}, false, {30, 1}},
      {{60000, 1001}, false, {30000, 1001}},
      {{50, 1}, false, {25, 1}},
      {{120, 1}, false, {30, 1}},
      {{30, 1}, false, {30, 1}},
      {{25, 1}, false, {25, 1}},
      {{24000, 1001}, false, {24000, 1001}},
      // 30 stated with a rounding error is 30.
      {{3000001, 100000}, false, {3000001, 100000}},
      // Before 3.30 only three rates play at the right speed.
      {{25, 1}, true, {24000, 1001}},
      {{30, 1}, true, {30000, 1001}},
      {{60, 1}, true, {30000, 1001}},
      {{12, 1}, true, {15, 1}},
      // No rate stated.
      {{0, 1}, false, {30000, 1001}},
      {{30, 0}, true, {30000, 1001}},
  };
  for (const RateCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.source.num) + "/" + std::to_string(row.source.den) +
                 (row.steadyRatesOnly ? " steady" : ""));
    const FrameRate rate = PlayableFrameRate(row.source, row.steadyRatesOnly);
    EXPECT_EQ(rate.num, row.wanted.num);
    EXPECT_EQ(rate.den, row.wanted.den);
  }
}

}  // namespace
