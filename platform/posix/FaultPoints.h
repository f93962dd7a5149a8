// Where a test build can make the file calls fail, to show that every
// failure is seen. Private to platform/posix.
#pragma once

#include "platform/Win32.h"

namespace platform {

enum class FaultPoint { kRead, kWrite, kSeek, kClose, kRename };

// Asked by ReadFile, WriteFile (and SetFileInformationByHandle, which
// reserves space), SetFilePointerEx and CloseHandle on files, and
// MoveToFreeName, before they act. The programs' definition (FaultPoints.cpp) always says
// no; a test executable links its own, which chooses a call to fail and
// stores the error it should fail with in *error.
bool ShouldFail(FaultPoint point, DWORD* error);

}  // namespace platform
