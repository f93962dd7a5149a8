// What the encode makes for a PSP system software version: the picture
// size, the H.264 profile and which frame rates are kept.
#pragma once

#include <cstdint>

struct PspEncodeTarget {
  uint32_t width = 480;
  uint32_t height = 272;
  // A second size of the same pixel budget for wide pictures (0: none).
  uint32_t wideWidth = 0;
  uint32_t wideHeight = 0;
  bool baseline = false;
  bool steadyRatesOnly = false;
};

// The system software the encode is for unless -firmware names another.
inline constexpr int kDefaultSystemSoftware = 330;

// "X.YZ" (one digit, a point, two digits) as X * 100 + YZ; false for
// anything else.
bool ParseSystemSoftware(const char* text, int* version);

// From 3.30 the largest picture is 480x272; before, 320x240 (368x208 for
// wide pictures) at 15, 23.976 or 29.97 fps; before 2.00 in the Baseline
// profile.
PspEncodeTarget EncodeTargetFor(int version);
