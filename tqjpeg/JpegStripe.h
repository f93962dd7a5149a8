// The rows both directions hand across at a time: a stripe of 3-byte pixels
// in the codec object's image pool, freed with the object, so nothing with a
// destructor lives where the error trap may jump (see JpegErrorTrap.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tqjpeg/LibJpeg.h"

// Two luma rows of 4:2:0 blocks: one encoder stripe fills whole MCU rows.
inline constexpr int32_t kJpegStripeRows = 16;
// Size of each chunk of the stream passed to or asked from the caller.
inline constexpr size_t kJpegChunkBytes = 4096;

struct JpegStripe {
  JSAMPLE* pixels;
  int32_t stride;  // bytes from one row to the next: 3 * width
  JSAMPROW rows[kJpegStripeRows];
};

// Allocates a stripe for rows of `width` pixels; an allocation failure
// jumps through the trap like every library error.
void AllocateStripe(j_common_ptr info, int32_t width, JpegStripe* stripe);
