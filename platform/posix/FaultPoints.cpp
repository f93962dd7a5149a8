// The programs' answer: no call ever fails on purpose. Alone in its file
// (and weak), so that a test executable's own definition takes its place
// and this object is never pulled out of the library there.
#include "platform/posix/FaultPoints.h"

namespace platform {

__attribute__((weak)) bool ShouldFail(FaultPoint /*point*/, DWORD* /*error*/) { return false; }

}  // namespace platform
