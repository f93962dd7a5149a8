/*
 * Allocates one block and points each row into it: width 100 gives stride 300, 4800 bytes, and row
 * 2 at byte 600.
 */
#include "tqjpeg/JpegStripe.h"

#include "tqjpeg/TqJpeg.h"

void AllocateStripe(j_common_ptr info, int32_t width, JpegStripe* stripe) {
  stripe->stride = width * kTqJpegBytesPerPixel;
  stripe->pixels = static_cast<JSAMPLE*>(
      (*info->mem->alloc_large)(info, JPOOL_IMAGE, static_cast<size_t>(stripe->stride) * kJpegStripeRows));
  for (int32_t r = 0; r < kJpegStripeRows; ++r)
    stripe->rows[r] = stripe->pixels + static_cast<size_t>(r) * stripe->stride;
}
