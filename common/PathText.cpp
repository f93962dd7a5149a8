/*
 * Remembers the index after each separator it passes; a path ending in a separator yields its own
 * length, an empty name.
 */
#include "common/PathText.h"

#include "platform/SystemConventions.h"

size_t FileNameStart(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (platform::IsPathSeparator(path[i])) start = i + 1;
  }
  return start;
}
