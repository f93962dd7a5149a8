// The frame that stands for a video handed over as a stream, as shown and
// fitted into a square box: what a shell's thumbnail handler draws. The
// same choice of frame, allow list of containers and time budget as a
// capture of a file, on the caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framecapture/SourceStream.h"
#include "platform/Win32.h"

namespace framecapture {

struct FittedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows of 3 * width bytes (blue, green, red), top row first
};

// The frame of the video that stream holds (it is read and nothing else),
// its longer side longestSide (> 0) and its shape as shown: turned, its
// pixels' aspect applied. Opening and decoding together get
// FrameCapture::kCaptureBudget. Results: S_OK with *frame set; the open
// failures of FrameCaptureInterface.h (not media, no video, no decoder), the
// stream's own failure to move to its start, kFrameCaptureTimedOut,
// kFrameCaptureNoFrame, E_OUTOFMEMORY, E_FAIL when the picture cannot be
// converted.
[[nodiscard]] HRESULT CaptureFittedFrame(std::unique_ptr<SourceStream> stream, int longestSide,
                                         FittedFrame* frame);

}  // namespace framecapture
