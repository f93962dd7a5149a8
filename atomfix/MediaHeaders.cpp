/*
 * Finds the version-dependent fields of the movie, track and media headers and converts times
 * between scales. A layout is computed from the header's version byte first, then passed with that
 * same header to ReadDuration or WriteDuration, which take the field's offset and width from it.
 */
#include "atomfix/MediaHeaders.h"

#include "atomfix/AtomView.h"

namespace {

// Counted from the atom's start, behind its 4-byte size and 4-byte type.
constexpr uint64_t kVersionOffset = 8;
// Version 1 widens the creation and modification times from 4 to 8 bytes
// each, so every field after them lies 8 bytes further, and one more 4 bytes
// after a duration that grows from 4 to 8 bytes.
constexpr uint64_t kTimesGrowth = 8;
constexpr uint64_t kDurationGrowth = 4;

bool IsVersion1(const Atom* header) { return AtomU8At(header, kVersionOffset) == 1; }

}  // namespace

HeaderLayout MovieHeaderLayout(const Atom* mvhd) {
  HeaderLayout layout;
  const uint64_t shift = IsVersion1(mvhd) ? kTimesGrowth : 0;
  layout.timescale = 20 + shift;
  layout.duration = 24 + shift;
  layout.wideDuration = shift != 0;
  // Lies after the duration, so version 1 moves it by 8 + 4 bytes, from 104 to 116.
  layout.nextTrackId = 104 + (shift != 0 ? kTimesGrowth + kDurationGrowth : 0);
  return layout;
}

HeaderLayout TrackHeaderLayout(const Atom* tkhd) {
  HeaderLayout layout;
  const uint64_t shift = IsVersion1(tkhd) ? kTimesGrowth : 0;
  const uint64_t afterDuration = shift != 0 ? kTimesGrowth + kDurationGrowth : 0;
  layout.trackId = 20 + shift;
  // Four reserved bytes separate the track ID from the duration, hence 28 and not 24.
  layout.duration = 28 + shift;
  layout.wideDuration = shift != 0;
  layout.width = 84 + afterDuration;
  layout.height = 88 + afterDuration;
  return layout;
}

HeaderLayout MediaHeaderLayout(const Atom* mdhd) {
  HeaderLayout layout;
  const uint64_t shift = IsVersion1(mdhd) ? kTimesGrowth : 0;
  layout.timescale = 20 + shift;
  layout.duration = 24 + shift;
  layout.wideDuration = shift != 0;
  return layout;
}

uint64_t ReadDuration(const Atom* header, const HeaderLayout& layout) {
  return layout.wideDuration ? AtomU64At(header, layout.duration) : AtomU32At(header, layout.duration);
}

void WriteDuration(Atom* header, const HeaderLayout& layout, uint64_t duration) {
  if (layout.wideDuration) {
    PutAtomU64(header, layout.duration, duration);
  } else {
    PutAtomU32(header, layout.duration, static_cast<uint32_t>(duration));
  }
}

uint64_t ScaleTime(uint64_t value, uint32_t multiplier, uint32_t divisor) {
  if (divisor == 0) return 0;
  // A 64-bit value times a 32-bit one needs up to 96 bits. With value 1001, multiplier 1000 and
  // divisor 600 the result is 1668, the fraction dropped.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(value) * multiplier / divisor);
}
