#include "atomfix/tables/TimeMapping.h"

int64_t MapTime(int64_t time, TimeScaling scaling, Rounding rounding) {
  if (scaling.divisor == 0) return 0;
  const unsigned __int128 magnitude =
      static_cast<unsigned __int128>(time < 0 ? -static_cast<__int128>(time) : time);
  // Over 2d: to the nearest (2 m x + d), down (2 m x), up (2 m x + 2d - 1).
  const uint64_t half = rounding == Rounding::kNearest ? scaling.divisor
                        : rounding == Rounding::kUp    ? 2 * scaling.divisor - 1
                                                       : 0;
  // Times of ordinary lengths fit 64 bits all the way, and a 64-bit
  // division costs a fraction of a 128-bit one; a long file maps every
  // sample's time.
  uint64_t product = 0;
  const bool narrow =
      magnitude < (uint64_t{1} << 62) && scaling.divisor < (uint64_t{1} << 62) &&
      !__builtin_mul_overflow(static_cast<uint64_t>(2 * magnitude), scaling.multiplier, &product) &&
      product <= UINT64_MAX - half;
  const unsigned __int128 scaled = narrow
                                       ? (product + half) / (2 * scaling.divisor)
                                       : (2 * magnitude * scaling.multiplier + half) / (2 * scaling.divisor);
  const int64_t value =
      scaled > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(scaled);
  return time < 0 ? -value : value;
}
