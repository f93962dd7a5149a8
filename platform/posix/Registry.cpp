// Read-only registry calls over the registry file.
//
// The file is read again by every RegOpenKeyExA: the programs open a handful
// of keys per run, and a fresh read means a test (or a user) can point
// TORVANE_REGISTRY elsewhere between calls. An open key is a snapshot of its
// values; its handle stays valid until RegCloseKey.
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Win32.h"

#include "platform/posix/RegistryFile.h"

using platform::RegistryFile;
using platform::RegistryValue;

namespace {

struct OpenKey {
  std::string keyPath;
  std::vector<RegistryValue> values;
};

// Live handles, so a stale or double-closed handle fails instead of
// touching freed memory.
std::mutex openKeysLock;
std::set<OpenKey*> openKeys;

const char* RootKeyName(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  return nullptr;
}

bool IsOpenKey(OpenKey* key) {
  std::lock_guard<std::mutex> guard(openKeysLock);
  return openKeys.count(key) != 0;
}

// The full path of an open or predefined key; false for an unknown handle.
bool KeyPathOf(HKEY key, std::string* keyPath) {
  if (const char* root = RootKeyName(key)) {
    *keyPath = root;
    return true;
  }
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  if (!IsOpenKey(open)) return false;
  *keyPath = open->keyPath;
  return true;
}

HKEY RegisterOpenKey(std::unique_ptr<OpenKey> key) {
  std::lock_guard<std::mutex> guard(openKeysLock);
  openKeys.insert(key.get());
  return reinterpret_cast<HKEY>(key.release());
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string keyPath;
  if (!KeyPathOf(key, &keyPath)) return ERROR_INVALID_HANDLE;
  const bool isRoot = subKey == nullptr || subKey[0] == '\0';
  if (!isRoot) keyPath += std::string("\\") + subKey;

  RegistryFile file;
  const LONG loaded = RegistryFile::LoadDefault(&file);
  if (loaded != ERROR_SUCCESS) return loaded;
  if (!isRoot && !file.HasKey(keyPath)) return ERROR_FILE_NOT_FOUND;
  auto open = std::make_unique<OpenKey>();
  open->values = file.ValuesOf(keyPath);
  open->keyPath = std::move(keyPath);
  *result = RegisterOpenKey(std::move(open));
  return ERROR_SUCCESS;
}

// REG_SZ data is the text and its zero byte; a buffer too small for both
// gets ERROR_MORE_DATA and the size needed, as on Windows.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, BYTE* data,
                                LPDWORD dataSize) {
  // The predefined roots hold no values of their own here.
  if (RootKeyName(key) != nullptr) return ERROR_FILE_NOT_FOUND;
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  if (!IsOpenKey(open)) return ERROR_INVALID_HANDLE;
  const RegistryValue* value =
      platform::FindRegistryValue(open->values, valueName == nullptr ? "" : valueName);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;

  const DWORD needed = static_cast<DWORD>(value->data.size() + 1);
  if (type != nullptr) *type = REG_SZ;
  if (data == nullptr) {
    if (dataSize != nullptr) *dataSize = needed;
    return ERROR_SUCCESS;
  }
  if (*dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  memcpy(data, value->data.c_str(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (RootKeyName(key) != nullptr) return ERROR_SUCCESS;
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  std::unique_ptr<OpenKey> owned;
  {
    std::lock_guard<std::mutex> guard(openKeysLock);
    if (openKeys.erase(open) == 0) return ERROR_INVALID_HANDLE;
    owned.reset(open);
  }
  return ERROR_SUCCESS;
}
