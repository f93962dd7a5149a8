// The registry as a read-only text file in the .reg style:
//
//   [HKEY_CLASSES_ROOT\CLSID\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}\InprocServer32]
//   @="/usr/local/lib/torvane/libframecapture.so"
//   "Path"="/opt/torvane"
//
// Only string values exist: "name"="text" or @="text" (the key's default
// value), with \\ and \" as the only escapes (any other backslash stands for
// itself). Key paths and value names match without regard to ASCII case; a
// key named by a section implies all keys above it. Lines that are none of
// these (the editor's header line, comments starting with ";", dword: or hex:
// values, deleted keys "[-...]", broken lines) are skipped, so a hand-edited
// file never stops the program. Later sections and values win over earlier
// ones. Private to platform/ (and its tests).
#pragma once

#include <string>
#include <vector>

#include "platform/Win32.h"

namespace platform {

struct RegistryValue {
  std::string name;  // empty for the default value "@"
  std::string data;
};

class RegistryFile {
 public:
  // The environment variable that may name the file.
  static const char* const kEnvironmentVariable;

  static RegistryFile Parse(const std::string& text);
  // The largest file read: a registry is a few lines, and a path naming
  // something endless (/dev/zero) must not fill the memory.
  static constexpr size_t kMaxBytes = 1 << 20;

  // Reads and parses into *file the file that TORVANE_REGISTRY names, or
  // else the installation's (RegistryPathFor the executable's folder); a
  // missing or unreadable file, a FIFO or a socket gives an empty registry.
  // ERROR_FILE_TOO_LARGE (and an empty registry) for more than kMaxBytes.
  static LONG LoadDefault(RegistryFile* file);
  // The path LoadDefault reads.
  static std::string DefaultPath();

  // True when a section names keyPath or a key below it.
  bool HasKey(const std::string& keyPath) const;
  // The values of keyPath, all its sections merged, later ones winning.
  std::vector<RegistryValue> ValuesOf(const std::string& keyPath) const;

 private:
  struct Section {
    std::string keyPath;
    std::vector<RegistryValue> values;
  };
  std::vector<Section> sections_;
};

// Finds name among values ignoring ASCII case; null when absent.
const RegistryValue* FindRegistryValue(const std::vector<RegistryValue>& values, const std::string& name);

}  // namespace platform
