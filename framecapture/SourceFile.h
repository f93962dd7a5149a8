// The source file, opened by the component itself and handed to FFmpeg as an
// AVIOContext over that one handle: the demuxer reads these bytes and no
// others, and never resolves a name or a protocol.
//
// Only a regular file is opened. A FIFO without a writer would block the open
// itself, and a device or socket can block a read for ever, where no
// interrupt reaches; those are refused at once, also when one is put under
// the name between the look at the name and the open
// (platform/RegularFileReader.h).
#pragma once

#include "framecapture/FfmpegOwners.h"
#include "framecapture/SourceInterrupt.h"
#include "platform/Win32.h"

namespace framecapture {

// path: UTF-8. *io reads the file from its start and seeks in it; every read
// asks *interrupt, which must outlive the reader, and gives up once it says
// so. Results: S_OK; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when nothing
// is there; E_ACCESSDENIED for a folder, a file that cannot be opened for
// reading or a path that cannot be examined; kFrameCaptureNotAFile for
// anything but a regular file (after links), as opened;
// HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION) for a name that is no
// UTF-8 where the system needs it converted; E_OUTOFMEMORY.
[[nodiscard]] HRESULT OpenSourceFile(const char* path, const SourceInterrupt* interrupt, SourceIoOwner* io);

}  // namespace framecapture
