// The thumbnail handler's in-process server: the class factory, and the
// self-registration that regsvr32 calls.
//   regsvr32 thumbnailhandler.dll            every user (an administrator),
//                                            else this user only
//   regsvr32 /n /i:user thumbnailhandler.dll this user only
//   regsvr32 /u [/n /i:user] ...             removes what the same call wrote
#include <windows.h>

#include <cwchar>

#include "framecapture/ClassFactory.h"
#include "framecapture/LibraryMessages.h"
#include "framecapture/ServerLifetime.h"
#include "framecapture/windows/RegistryWriting.h"
#include "thumbnailhandler/HandlerRegistration.h"
#include "thumbnailhandler/ThumbnailHandlerIds.h"
#include "thumbnailhandler/VideoThumbnailProvider.h"

using thumbnailhandler::RegistrationScope;

namespace {

HRESULT Register(RegistrationScope scope) {
  const HRESULT result = thumbnailhandler::RegisterHandler(scope, framecapture::ThisModulePath());
  if (SUCCEEDED(result)) thumbnailhandler::AnnounceAssociationChange();
  return result;
}

HRESULT Unregister(RegistrationScope scope) {
  const HRESULT result = thumbnailhandler::UnregisterHandler(scope);
  thumbnailhandler::AnnounceAssociationChange();  // also after a part was removed
  return result;
}

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != thumbnailhandler::kClsidVideoThumbnailProvider) return CLASS_E_CLASSNOTAVAILABLE;
  framecapture::SilenceLibraryMessages();
  return framecapture::ClassFactory<thumbnailhandler::VideoThumbnailProvider>::Get(riid, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  return framecapture::ServerLifetime::CanUnload() ? S_OK : S_FALSE;
}

// Without an administrator the machine's classes cannot be written; the
// handler is then registered for this user, which needs no rights.
extern "C" HRESULT WINAPI DllRegisterServer() {
  const HRESULT machine = Register(RegistrationScope::kMachine);
  return machine == E_ACCESSDENIED ? Register(RegistrationScope::kUser) : machine;
}

// Both scopes: a registration that fell back to this user is removed too.
extern "C" HRESULT WINAPI DllUnregisterServer() {
  const HRESULT user = Unregister(RegistrationScope::kUser);
  const HRESULT machine = Unregister(RegistrationScope::kMachine);
  return FAILED(machine) ? machine : user;
}

// regsvr32 /n /i:<scope>: "user" this user only, "machine" (or nothing)
// every user, with no fallback.
extern "C" HRESULT WINAPI DllInstall(BOOL install, LPCWSTR commandLine) {
  RegistrationScope scope;
  if (commandLine == nullptr || commandLine[0] == L'\0' || _wcsicmp(commandLine, L"machine") == 0)
    scope = RegistrationScope::kMachine;
  else if (_wcsicmp(commandLine, L"user") == 0) scope = RegistrationScope::kUser;
  else return E_INVALIDARG;
  return install ? Register(scope) : Unregister(scope);
}
