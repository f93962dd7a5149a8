// The fields of 'mvhd', 'tkhd' and 'mdhd' that the rewrite reads and writes,
// at the offsets of each box's version (ISO/IEC 14496-12 8.2.2, 8.3.2,
// 8.4.2): version 1 carries 64-bit times, which move every later field.
#pragma once

#include <cstdint>

#include "atomfix/Atom.h"

// Offsets from the atom's first byte; 0 where the box has no such field.
struct HeaderLayout {
  uint64_t timescale = 0;
  uint64_t duration = 0;
  bool wideDuration = false;  // version 1: the duration is 64 bits
  uint64_t trackId = 0;
  uint64_t nextTrackId = 0;
  uint64_t width = 0;
  uint64_t height = 0;
};

// The layout by the version byte; any version but 1 is read as version 0.
HeaderLayout MovieHeaderLayout(const Atom* mvhd);
HeaderLayout TrackHeaderLayout(const Atom* tkhd);
HeaderLayout MediaHeaderLayout(const Atom* mdhd);

// The duration field, 32 or 64 bits by the layout; 0 outside the atom.
uint64_t ReadDuration(const Atom* header, const HeaderLayout& layout);
// Stores the duration in the field's width (cut to 32 bits in version 0).
void WriteDuration(Atom* header, const HeaderLayout& layout, uint64_t duration);

// value * multiplier / divisor, truncated toward zero, without overflow of
// the intermediate product; 0 for a divisor of 0.
uint64_t ScaleTime(uint64_t value, uint32_t multiplier, uint32_t divisor);
