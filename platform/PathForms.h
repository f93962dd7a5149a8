// The forms a path takes when it is handed to another part of the system.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Win32.h"

namespace platform {

// Windows limits a plain path to MAX_PATH units, also where a relative path
// becomes one as long once the current folder is put before it; the
// extended form ("\\?\", "\\?\UNC\") has no such limit. Elsewhere the path
// is used as it is.
inline std::filesystem::path ExtendedLengthPath(const std::filesystem::path& path) {
#ifdef _WIN32
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::wstring text = full.native();
  if (text.size() < MAX_PATH || text.rfind(L"\\\\?\\", 0) == 0) return full;
  if (text.rfind(L"\\\\", 0) == 0) return std::filesystem::path(L"\\\\?\\UNC\\" + text.substr(2));
  return std::filesystem::path(L"\\\\?\\" + text);
#else
  return path;
#endif
}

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
