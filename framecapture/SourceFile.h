// What kind of file a source path names, asked before FFmpeg opens it: only a
// regular file is read. A FIFO without a writer would block the open itself,
// and a device or socket can block a read for ever, where no interrupt
// reaches; those are refused at once.
#pragma once

#include "platform/Win32.h"

namespace framecapture {

// path: UTF-8. S_OK for a regular file (after links);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when nothing is there;
// E_ACCESSDENIED for a folder or a path that cannot be examined;
// kFrameCaptureNotAFile for anything else.
[[nodiscard]] HRESULT CheckSourceFile(const char* path);

}  // namespace framecapture
