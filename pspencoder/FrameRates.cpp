/*
 * Halves a rate until it is 30 fps or less and, on request, swaps it for the nearest steady one.
 */
#include "pspencoder/FrameRates.h"

#include <cmath>

namespace pspencoder {

namespace {

constexpr double kMostFramesPerSecond = 30.0;
// A rate this close to the limit is the limit (30 stated as 30.00003).
constexpr double kTolerance = 0.001;

}  // namespace

FrameRate PlayableFrameRate(FrameRate source, bool steadyRatesOnly) {
  const FrameRate ntsc{30000, 1001};
  if (source.num <= 0 || source.den <= 0) return ntsc;
  FrameRate rate = source;
  while (static_cast<double>(rate.num) / rate.den > kMostFramesPerSecond + kTolerance) {
    // An odd numerator doubles the denominator instead, so the fraction stays exact: 75/1 becomes
    // 75/2, then 75/4.
    if (rate.num % 2 == 0) {
      rate.num /= 2;
    } else {
      rate.den *= 2;
    }
  }
  if (!steadyRatesOnly) return rate;
  const FrameRate steady[] = {{15, 1}, {24000, 1001}, ntsc};
  const double wanted = static_cast<double>(rate.num) / rate.den;
  FrameRate nearest = steady[0];
  for (const FrameRate& candidate : steady) {
    const double distance = std::fabs(static_cast<double>(candidate.num) / candidate.den - wanted);
    // 25 fps is 1.02 from 24000/1001 and 4.97 from 30000/1001, so it becomes 24000/1001.
    if (distance < std::fabs(static_cast<double>(nearest.num) / nearest.den - wanted)) nearest = candidate;
  }
  return nearest;
}

}  // namespace pspencoder
