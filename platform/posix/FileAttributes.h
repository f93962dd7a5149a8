// How POSIX file modes read as Win32 attributes, shared by the attribute
// query and the directory search so the two always agree.
#pragma once

#include <sys/stat.h>

#include "Win32.h"

namespace platform {

// A folder is FILE_ATTRIBUTE_DIRECTORY only (its write bit says nothing about
// the files in it); anything else is FILE_ATTRIBUTE_READONLY when the owner
// write bit is clear, else FILE_ATTRIBUTE_NORMAL.
inline DWORD AttributesFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if ((mode & S_IWUSR) == 0) return FILE_ATTRIBUTE_READONLY;
  return FILE_ATTRIBUTE_NORMAL;
}

}  // namespace platform
