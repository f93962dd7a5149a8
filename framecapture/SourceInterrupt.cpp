/*
 * Turns the shared stop flag and deadline into FFmpeg's abort signal and a result code.
 */
#include "framecapture/SourceInterrupt.h"

#include "framecapture/ComIds.h"
#include "framecapture/FrameCaptureInterface.h"

namespace framecapture {

// A stop outranks a deadline that has passed too.
HRESULT SourceInterrupt::Reason() const { return StopRequested() ? kAbort : kFrameCaptureTimedOut; }

int SourceInterrupt::Callback(void* opaque) {
  return static_cast<const SourceInterrupt*>(opaque)->ShouldGiveUp() ? 1 : 0;
}

}  // namespace framecapture
