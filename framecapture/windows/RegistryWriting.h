// What the component's self-registering servers (framecapture.dll,
// thumbnailhandler.dll) share to write and remove their registry entries.
#pragma once

#include <windows.h>

#include <string>

namespace framecapture {

HRESULT ResultOf(LSTATUS status);

// "{C3012D00-38FA-4782-850B-8F6EECFAC2E5}"; empty when it cannot be made.
std::wstring GuidText(const GUID& guid);

// The full path of the DLL this code is linked into (each server links its
// own copy); empty when it cannot be had.
std::wstring ThisModulePath();

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& text);

// The text value name of key (null: the default value); false when there
// is none or it is no text.
bool ReadText(HKEY key, const wchar_t* name, std::wstring* text);

// One open key, closed with the object.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens root\path for writing, made first when it is not there.
  HRESULT Create(HKEY root, const std::wstring& path);
  // Opens an existing root\path; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is none.
  HRESULT Open(HKEY root, const std::wstring& path, REGSAM access);
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace framecapture
