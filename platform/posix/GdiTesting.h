// What tests may observe of the drawing layer: how many DCs and bitmaps are
// alive (to check that every owner releases exactly what it made) and, from
// TerminalOutput.h, RedirectTerminalForTesting to catch what the console
// window shows.
#pragma once

#include "platform/posix/TerminalOutput.h"

namespace platform {

// DCs of every kind (screen, window, memory) not yet released or deleted.
int LiveDeviceContextCount();
// DIB sections not yet deleted; the stock bitmap of new memory DCs is not one.
int LiveBitmapCount();

}  // namespace platform
