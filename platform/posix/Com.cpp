// The least of COM that an in-process client needs.
//
// CoCreateInstance finds the server's module under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value), loads it,
// and asks its exported DllGetClassObject for a class factory. The modules
// stay loaded until the last CoUninitialize of the process, because objects
// created from them may outlive the call that created them.
//
// Even then their code stays mapped: a server built on media libraries keeps
// process-lifetime state in them (codec tables, thread pools, log hooks), and
// unmapping those libraries would leave that state dangling. CoUninitialize
// gives the references back; the loader never unloads the server.
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Win32.h"

namespace {

// CoInitialize calls of this thread that are not yet matched by CoUninitialize.
thread_local int threadInitializations = 0;

std::mutex serversLock;
int processInitializations = 0;      // guarded by serversLock
std::vector<HMODULE> loadedServers;  // owned; each handle held once

void PinServer(HMODULE module) {
  char path[PATH_MAX];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  // Re-opening a loaded module with RTLD_NODELETE marks it so; the extra
  // reference this takes is given back at once.
  if (void* pinned = dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);
}

void KeepServerLoaded(HMODULE module) {
  PinServer(module);
  std::lock_guard<std::mutex> guard(serversLock);
  for (HMODULE held : loadedServers) {
    if (held == module) {
      FreeLibrary(module);  // the loader counted this load; one reference is enough
      return;
    }
  }
  loadedServers.push_back(module);
}

void UnloadServers() {
  std::vector<HMODULE> servers;
  {
    std::lock_guard<std::mutex> guard(serversLock);
    servers.swap(loadedServers);
  }
  for (HMODULE module : servers) FreeLibrary(module);
}

std::string RegistryText(const GUID& guid) {
  char text[39];
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
           guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// The InprocServer32 default value of clsid. REGDB_E_CLASSNOTREG when it is
// not registered; the registry's own failure when it cannot be read (a
// registry file too large to be one).
HRESULT FindInprocServer(REFCLSID clsid, std::string* modulePath) {
  const std::string keyPath = "CLSID\\" + RegistryText(clsid) + "\\InprocServer32";
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key);
  if (opened == ERROR_FILE_TOO_LARGE) return HRESULT_FROM_WIN32(static_cast<DWORD>(opened));
  if (opened != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  DWORD size = 0;
  bool found = RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  std::vector<BYTE> data(size + 1, 0);
  found = found && RegQueryValueExA(key, nullptr, nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!found) return REGDB_E_CLASSNOTREG;
  *modulePath = reinterpret_cast<const char*>(data.data());
  return modulePath->empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

HRESULT CreateFromModule(HMODULE module, REFCLSID clsid, IUnknown* outer, REFIID riid, LPVOID* object) {
  // Through void (*)(): the one function type that any other converts to quietly.
  auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  if (getClassObject == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  IClassFactory* factory = nullptr;
  HRESULT result = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
  if (FAILED(result)) return result;
  if (factory == nullptr) return E_UNEXPECTED;
  result = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return result;
}

}  // namespace

HRESULT WINAPI CoInitialize(LPVOID) {
  std::lock_guard<std::mutex> guard(serversLock);
  ++processInitializations;
  return threadInitializations++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
  if (threadInitializations == 0) return;
  --threadInitializations;
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(serversLock);
    last = --processInitializations == 0;
  }
  if (last) UnloadServers();
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid,
                                LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (threadInitializations == 0) return CO_E_NOTINITIALIZED;
  if ((clsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  std::string modulePath;
  const HRESULT found = FindInprocServer(clsid, &modulePath);
  if (FAILED(found)) return found;
  HMODULE module = LoadLibraryA(modulePath.c_str());
  if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  KeepServerLoaded(module);
  return CreateFromModule(module, clsid, outer, riid, object);
}

HRESULT WINAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  *text = nullptr;
  const std::string narrow = RegistryText(clsid);
  auto* wide = static_cast<WCHAR*>(CoTaskMemAlloc((narrow.size() + 1) * sizeof(WCHAR)));
  if (wide == nullptr) return E_OUTOFMEMORY;
  for (size_t i = 0; i <= narrow.size(); ++i) wide[i] = static_cast<WCHAR>(narrow[i]);
  *text = wide;
  return S_OK;
}

LPVOID WINAPI CoTaskMemAlloc(size_t size) { return malloc(size == 0 ? 1 : size); }

void WINAPI CoTaskMemFree(LPVOID memory) { free(memory); }
