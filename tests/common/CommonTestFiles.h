// Files for the support library's tests, in a folder removed afterwards.
#pragma once

#include <string>

#include "tests/support/TempFolder.h"

// A write-mode stream opens its file without sharing. Windows then lets
// nothing else open the file until the stream closes, so the checks that read
// the file while a stream still holds it run on POSIX only.
#ifdef _WIN32
#define SKIP_WHERE_AN_OPEN_STREAM_LOCKS_ITS_FILE() \
  GTEST_SKIP() << "Windows refuses to open a file that a write-mode stream holds"
#else
#define SKIP_WHERE_AN_OPEN_STREAM_LOCKS_ITS_FILE() (void)0
#endif

inline std::string Bytes(size_t count, char first = 0) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(first + static_cast<char>(i));
  return bytes;
}
