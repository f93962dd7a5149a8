/*
 * Opens the key afresh for each read, fetches one value into a buffer inside the object and
 * returns it as text, or the default text when either step fails.
 */
#include "stillframe/RegistryValueReader.h"

#include <memory>

namespace {

struct RegistryKeyCloser {
  void operator()(HKEY__* key) const { RegCloseKey(key); }
};
using ScopedRegistryKey = std::unique_ptr<HKEY__, RegistryKeyCloser>;

}  // namespace

RegistryValueReader::RegistryValueReader(HKEY root, const char* keyPath) : root_(root) {
  lstrcpynA(keyPath_, keyPath == nullptr ? "" : keyPath, sizeof keyPath_);
}

TextString RegistryValueReader::Read(const char* valueName, const char* defaultText) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root_, keyPath_, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
    return TextString(defaultText);
  }
  // Closes the key on both returns below.
  ScopedRegistryKey key(opened);
  DWORD size = kMaxValueBytes;
  if (RegQueryValueExA(key.get(), valueName, nullptr, nullptr, value_, &size) != ERROR_SUCCESS) {
    return TextString(defaultText);
  }
  // The query has set size to the bytes stored: 5 bytes without a terminator get one at index 5,
  // and a full 255 at the spare last byte.
  value_[size < kMaxValueBytes ? size : kMaxValueBytes] = 0;
  return TextString(reinterpret_cast<const char*>(value_));
}
