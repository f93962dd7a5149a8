/*
 * Wraps the Win32 registry and module calls so that failures come back as an HRESULT, an empty
 * string or false. RegistryKey owns the open handle, which SetText and ReadText borrow without
 * closing. Registry sizes are in bytes, so both convert to and from wchar_t units.
 */
#include "framecapture/windows/RegistryWriting.h"

#include <objbase.h>

#include <vector>

namespace framecapture {

HRESULT ResultOf(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40];
  if (StringFromGUID2(guid, text, 40) == 0) return std::wstring();
  return text;
}

// Finds the module by an address inside it, which gives the DLL and not the process's executable.
// The reference count stays unchanged, so there is nothing to free.
std::wstring ThisModulePath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ThisModulePath), &module))
    return std::wstring();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // A truncated path returns the full buffer size, so only a smaller length is whole; the buffer
    // doubles from 260 to at most 33280 units.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  // The size counts the closing NUL: "Both" is 5 units, 10 bytes.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return ResultOf(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
}

bool ReadText(HKEY key, const wchar_t* name, std::wstring* text) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
    return false;
  // One unit more than the value holds: a stored text need not end in a NUL.
  std::vector<wchar_t> units(bytes / sizeof(wchar_t) + 1, L'\0');
  // The spare unit is held back, so a text that outgrew the queried size fails the second call.
  DWORD room = static_cast<DWORD>((units.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(units.data()), &room) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  units[room / sizeof(wchar_t)] = L'\0';
  text->assign(units.data());
  return true;
}

RegistryKey::~RegistryKey() {
  if (key_ != nullptr) (void)RegCloseKey(key_);  // a key opened for writing has nothing to report
}

HRESULT RegistryKey::Create(HKEY root, const std::wstring& path) {
  return ResultOf(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE, nullptr, &key_, nullptr));
}

HRESULT RegistryKey::Open(HKEY root, const std::wstring& path, REGSAM access) {
  return ResultOf(RegOpenKeyExW(root, path.c_str(), 0, access, &key_));
}

}  // namespace framecapture
