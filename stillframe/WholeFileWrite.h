// A small file written whole or not at all.
#pragma once

#include <cstdint>

#include "platform/Win32.h"

// Writes the size bytes of data (none when size is 0) into a new file
// beside target and renames it over the target once it is whole: a failed
// write leaves no partial file and the old target as it was. The failure's
// code, or S_OK.
[[nodiscard]] HRESULT WriteWholeFile(const char* target, const BYTE* data, uint32_t size);
