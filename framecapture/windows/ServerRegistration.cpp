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
#include "framecapture/windows/RegistryWriting.h"

namespace {

using framecapture::RegistryKey;
using framecapture::ResultOf;
using framecapture::SetText;

// "CLSID\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}"
std::wstring ClassKeyPath() {
  const std::wstring classId = framecapture::GuidText(CLSID_FrameCapture);
  return classId.empty() ? classId : L"CLSID\\" + classId;
}

}  // namespace

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  return framecapture::ServerLifetime::CanUnload() ? S_OK : S_FALSE;
}

// Writing HKEY_CLASSES_ROOT needs an administrator; without one the result is
// access denied and nothing is written.
extern "C" HRESULT WINAPI DllRegisterServer() {
  const std::wstring classKeyPath = ClassKeyPath();
  const std::wstring modulePath = framecapture::ThisModulePath();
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
