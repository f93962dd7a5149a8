// How POSIX file modes read as Win32 attributes, shared by the attribute
// query and the directory search so the two always agree.
#pragma once

#include <string>
#include <sys/stat.h>

#include "platform/Win32.h"

namespace platform {

// A folder is FILE_ATTRIBUTE_DIRECTORY only (its write bit says nothing about
// the files in it). A FIFO, a socket or a device is FILE_ATTRIBUTE_DEVICE,
// with FILE_ATTRIBUTE_READONLY when the owner write bit is clear. A regular
// file is FILE_ATTRIBUTE_READONLY when the owner write bit is clear, else
// FILE_ATTRIBUTE_NORMAL.
inline DWORD AttributesFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
  const DWORD readOnly = (mode & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
  if (!S_ISREG(mode)) return FILE_ATTRIBUTE_DEVICE | readOnly;
  return readOnly != 0 ? readOnly : FILE_ATTRIBUTE_NORMAL;
}

// True when path names a folder (through symbolic links).
inline bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when path names a regular file (through symbolic links).
inline bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace platform
