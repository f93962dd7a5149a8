// The bitmap a thumbnail handler returns to the shell, which owns and
// deletes it.
#pragma once

#include <windows.h>

#include "framecapture/StreamThumbnail.h"

namespace thumbnailhandler {

// A new 32-bit top-row-first DIB section of frame's pixels, every pixel
// opaque (the handler reports no alpha). E_OUTOFMEMORY when none can be made.
[[nodiscard]] HRESULT MakeThumbnailBitmap(const framecapture::FittedFrame& frame, HBITMAP* bitmap);

}  // namespace thumbnailhandler
