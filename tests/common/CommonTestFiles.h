// Files for the support library's tests, in a folder removed afterwards.
#pragma once

#include <string>

#include "TempFolder.h"

inline std::string Bytes(size_t count, char first = 0) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + static_cast<char>(i));
  return bytes;
}
