// What makes the component a self-registering in-process server on Windows.
// regsvr32 calls DllRegisterServer, which records this module's path as the
// class's in-process server
//   HKEY_CLASSES_ROOT\CLSID\{C3012D00-...}\InprocServer32
//     (default) = <path of framecapture.dll>, ThreadingModel = Both
// and DllUnregisterServer (regsvr32 /u), which removes the class's key again.
// DllCanUnloadNow lets COM free the module once nothing of it is in use.
#include <windows.h>

#include <string>

#include "framecapture/FrameCaptureInterface.h"
#include "framecapture/ServerLifetime.h"

namespace {

HMODULE thisModule = nullptr;

HRESULT ResultOf(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// "CLSID\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}"
std::wstring ClassKeyPath() {
  wchar_t classId[40];
  if (StringFromGUID2(CLSID_FrameCapture, classId, 40) == 0) return std::wstring();
  return std::wstring(L"CLSID\\") + classId;
}

// This module's full path; empty when it cannot be had.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(thisModule, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

HRESULT SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return ResultOf(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
}

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) (void)RegCloseKey(key_);  // a key opened for writing has nothing to report
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HRESULT Create(HKEY root, const std::wstring& path) {
    return ResultOf(RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                    &key_, nullptr));
  }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    thisModule = instance;
    (void)DisableThreadLibraryCalls(instance);  // an optimisation only
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return framecapture::ServerLifetime::CanUnload() ? S_OK : S_FALSE; }

// Writing HKEY_CLASSES_ROOT needs an administrator; without one the result is
// access denied and nothing is written.
extern "C" HRESULT WINAPI DllRegisterServer() {
  const std::wstring classKeyPath = ClassKeyPath();
  const std::wstring modulePath = ModulePath();
  if (classKeyPath.empty() || modulePath.empty()) return E_UNEXPECTED;
  RegistryKey classKey;
  HRESULT result = classKey.Create(HKEY_CLASSES_ROOT, classKeyPath);
  if (SUCCEEDED(result)) result = SetText(classKey.Get(), nullptr, L"Frame capture");
  RegistryKey serverKey;
  if (SUCCEEDED(result)) result = serverKey.Create(HKEY_CLASSES_ROOT, classKeyPath + L"\\InprocServer32");
  if (SUCCEEDED(result)) result = SetText(serverKey.Get(), nullptr, modulePath);
  // Its objects are free-threaded (atomic counts, locked state) and call back
  // on their own thread through a plain function, never through an interface
  // that would need marshalling: any apartment may create them directly.
  if (SUCCEEDED(result)) result = SetText(serverKey.Get(), L"ThreadingModel", L"Both");
  if (FAILED(result)) (void)RegDeleteTreeW(HKEY_CLASSES_ROOT, classKeyPath.c_str());  // no half registration
  return result;
}

// A class that is not registered is no failure: the end state is the same.
extern "C" HRESULT WINAPI DllUnregisterServer() {
  const std::wstring classKeyPath = ClassKeyPath();
  if (classKeyPath.empty()) return E_UNEXPECTED;
  const LSTATUS deleted = RegDeleteTreeW(HKEY_CLASSES_ROOT, classKeyPath.c_str());
  return deleted == ERROR_FILE_NOT_FOUND ? S_OK : ResultOf(deleted);
}
