// Reads one string value of a registry key.
#pragma once

#include "common/TextString.h"
#include "platform/Win32.h"

class RegistryValueReader {
 public:
  // keyPath is copied, cut to kMaxKeyPathLength characters.
  RegistryValueReader(HKEY root, const char* keyPath);

  // The value's data, or defaultText when the key cannot be opened or the
  // value cannot be read, which includes a value longer than
  // kMaxValueBytes bytes (terminator included). valueName null: the key's
  // default value. The value's type is not checked.
  TextString Read(const char* valueName, const char* defaultText);

  static constexpr int kMaxKeyPathLength = 1023;
  static constexpr DWORD kMaxValueBytes = 255;

 private:
  HKEY root_;
  char keyPath_[kMaxKeyPathLength + 1];
  // One byte more than a query may fill, so data without a terminator still
  // ends in one.
  BYTE value_[kMaxValueBytes + 1];
};
