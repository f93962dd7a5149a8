// Which frame rate the handheld gets for a source's rate.
#pragma once

#include <cstdint>

namespace pspencoder {

struct FrameRate {
  int32_t num = 0;
  int32_t den = 1;
};

// The source's rate where it plays at the right speed, else the nearest that
// does: above 30 fps halved until it is no more (60 to 30, 59.94 to 29.97,
// 50 to 25); with steadyRatesOnly the nearest of 15, 24000/1001 and
// 30000/1001. An unknown rate (num or den not positive) gives 30000/1001.
FrameRate PlayableFrameRate(FrameRate source, bool steadyRatesOnly);

}  // namespace pspencoder
