/*
 * Tells FFmpeg when to abort, and callers why.
 */
#include "SourceInterrupt.h"

#include "ComIds.h"
#include "FrameCaptureInterface.h"

namespace framecapture {

HRESULT SourceInterrupt::Reason() const {
  // A stop outranks a passed deadline; with neither, this still answers timed out.
  return StopRequested() ? kAbort : kFrameCaptureTimedOut;
}

int SourceInterrupt::Callback(void* opaque) {
  return static_cast<const SourceInterrupt*>(opaque)->ShouldGiveUp() ? 1 : 0;
}

}  // namespace framecapture
