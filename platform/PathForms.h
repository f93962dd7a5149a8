// The form a path takes when it is handed to a component that reads UTF-8.
#pragma once

#include <cstring>

#include "platform/Win32.h"

namespace platform {

// Copies path, in the ANSI code page, as UTF-8 into field of MAX_PATH bytes.
// On POSIX the ANSI code page is UTF-8 already; on Windows the path is
// converted from it (a path that does not convert is copied as it is).
// False when the path does not fit with its terminator: it is copied whole
// or not at all, since a cut path names another file.
inline bool CopyPathAsUtf8(const char* path, CHAR* field) {
#ifdef _WIN32
  WCHAR wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH) > 0)
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, field, MAX_PATH, nullptr, nullptr) > 0;
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return false;
#endif
  const size_t length = std::strlen(path);
  if (length >= MAX_PATH) return false;
  std::memcpy(field, path, length + 1);
  return true;
}

}  // namespace platform
