// Where a finished thumbnail goes: the target file, whole or not at all.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

// Writes the size bytes at data (none when size is 0) to target.
//
// An existing, empty regular file is written in place: a desktop client that
// made the file and holds it open reads the picture through its own handle
// (a new file renamed over it would leave the client its empty one). When
// that write fails, the file is cut back to empty, as it was.
//
// Anything else (no file yet, or one that holds data) gets a new file
// beside it that is renamed over it once whole (common/ReplacementFile.h):
// a failure leaves the old file as it was and no partial one anywhere.
//
// A folder, FIFO, socket or device is refused with E_ACCESSDENIED and never
// opened for writing. Returns the first failure.
[[nodiscard]] HRESULT WriteThumbnailTarget(const char* target, const BYTE* data, uint64_t size);
