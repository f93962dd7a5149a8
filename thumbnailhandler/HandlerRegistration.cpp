#include "thumbnailhandler/HandlerRegistration.h"

#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "framecapture/FfmpegOwners.h"
#include "framecapture/windows/RegistryWriting.h"
#include "thumbnailhandler/HandledExtensions.h"
#include "thumbnailhandler/ThumbnailHandlerIds.h"

namespace thumbnailhandler {

namespace {

using framecapture::ReadText;
using framecapture::RegistryKey;
using framecapture::ResultOf;
using framecapture::SetText;

HKEY RootOf(RegistrationScope scope) {
  return scope == RegistrationScope::kMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// ".mp4" as registry text (the extensions are ASCII).
std::wstring WideName(const char* extension) {
  return std::wstring(extension, extension + strlen(extension));
}

// The scope's keys, as paths below its root.
struct HandlerKeys {
  std::wstring classId;      // "{60549C34-...}"
  std::wstring classKey;     // Software\Classes\CLSID\{...}
  std::wstring replacedKey;  // its ReplacedHandlers
  std::wstring Extension(const char* extension) const { return L"Software\\Classes\\" + WideName(extension); }
  std::wstring ShellEx(const char* extension) const { return Extension(extension) + L"\\ShellEx"; }
  std::wstring Handler(const char* extension) const {
    return ShellEx(extension) + L"\\" + kThumbnailHandlerKey;
  }
};

HandlerKeys KeysOf() {
  HandlerKeys keys;
  keys.classId = framecapture::GuidText(kClsidVideoThumbnailProvider);
  keys.classKey = L"Software\\Classes\\CLSID\\" + keys.classId;
  keys.replacedKey = keys.classKey + L"\\ReplacedHandlers";
  return keys;
}

bool IsThisHandler(const std::wstring& text, const HandlerKeys& keys) {
  return _wcsicmp(text.c_str(), keys.classId.c_str()) == 0;
}

HRESULT RegisterClass(HKEY root, const HandlerKeys& keys, const std::wstring& modulePath) {
  RegistryKey classKey;
  HRESULT result = classKey.Create(root, keys.classKey);
  if (SUCCEEDED(result)) result = SetText(classKey.Get(), nullptr, L"Video thumbnail handler");
  RegistryKey serverKey;
  if (SUCCEEDED(result)) result = serverKey.Create(root, keys.classKey + L"\\InprocServer32");
  if (SUCCEEDED(result)) result = SetText(serverKey.Get(), nullptr, modulePath);
  // The shell creates and calls the handler on one thread, and its stream
  // may be bound to that thread's apartment.
  if (SUCCEEDED(result)) result = SetText(serverKey.Get(), L"ThreadingModel", L"Apartment");
  return result;
}

// Names this handler for the extension, keeping the one named before.
HRESULT RegisterExtension(HKEY root, const HandlerKeys& keys, const char* extension) {
  RegistryKey handlerKey;
  HRESULT result = handlerKey.Create(root, keys.Handler(extension));
  if (FAILED(result)) return result;
  std::wstring previous;
  if (ReadText(handlerKey.Get(), nullptr, &previous) && !previous.empty() && !IsThisHandler(previous, keys)) {
    RegistryKey replaced;
    result = replaced.Create(root, keys.replacedKey);
    if (SUCCEEDED(result)) result = SetText(replaced.Get(), WideName(extension).c_str(), previous);
    if (FAILED(result)) return result;
  }
  return SetText(handlerKey.Get(), nullptr, keys.classId);
}

// Deletes root\path when it holds neither values nor keys.
void DeleteIfEmpty(HKEY root, const std::wstring& path) {
  RegistryKey key;
  if (FAILED(key.Open(root, path, KEY_READ))) return;
  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
      subkeys != 0 || values != 0)
    return;
  (void)RegDeleteKeyW(root, path.c_str());  // left in place only if something came in meanwhile
}

HRESULT UnregisterExtension(HKEY root, const HandlerKeys& keys, const char* extension) {
  std::wstring current;
  {
    // Read first: another program's entry may lie where this user cannot write.
    RegistryKey handlerKey;
    const HRESULT opened = handlerKey.Open(root, keys.Handler(extension), KEY_READ);
    if (opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
    if (FAILED(opened)) return opened;
    if (!ReadText(handlerKey.Get(), nullptr, &current) || !IsThisHandler(current, keys)) return S_OK;
  }
  std::wstring previous;
  RegistryKey replaced;
  if (SUCCEEDED(replaced.Open(root, keys.replacedKey, KEY_READ)) &&
      ReadText(replaced.Get(), WideName(extension).c_str(), &previous)) {
    RegistryKey handlerKey;
    HRESULT result = handlerKey.Open(root, keys.Handler(extension), KEY_WRITE);
    if (SUCCEEDED(result)) result = SetText(handlerKey.Get(), nullptr, previous);
    return result;
  }
  const LSTATUS deleted = RegDeleteKeyW(root, keys.Handler(extension).c_str());
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return ResultOf(deleted);
  DeleteIfEmpty(root, keys.ShellEx(extension));
  DeleteIfEmpty(root, keys.Extension(extension));
  return S_OK;
}

}  // namespace

HRESULT RegisterHandler(RegistrationScope scope, const std::wstring& modulePath) {
  const HandlerKeys keys = KeysOf();
  if (keys.classId.empty() || modulePath.empty()) return E_UNEXPECTED;
  const HKEY root = RootOf(scope);
  HRESULT result = RegisterClass(root, keys, modulePath);
  for (const HandledExtension& entry : HandledExtensions()) {
    if (FAILED(result)) break;
    // A container this build's FFmpeg cannot read keeps the handler it has.
    if (av_find_input_format(entry.demuxer) == nullptr) continue;
    result = RegisterExtension(root, keys, entry.extension);
  }
  if (FAILED(result)) (void)UnregisterHandler(scope);  // no half registration
  return result;
}

HRESULT UnregisterHandler(RegistrationScope scope) {
  const HandlerKeys keys = KeysOf();
  if (keys.classId.empty()) return E_UNEXPECTED;
  const HKEY root = RootOf(scope);
  HRESULT result = S_OK;
  for (const HandledExtension& entry : HandledExtensions()) {
    const HRESULT extension = UnregisterExtension(root, keys, entry.extension);
    if (SUCCEEDED(result)) result = extension;
  }
  // The class goes last: it keeps the handlers to put back until they are.
  if (SUCCEEDED(result)) {
    const LSTATUS deleted = RegDeleteTreeW(root, keys.classKey.c_str());
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) result = ResultOf(deleted);
    // A user's classes may have held no class before this one.
    DeleteIfEmpty(root, L"Software\\Classes\\CLSID");
  }
  return result;
}

void AnnounceAssociationChange() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace thumbnailhandler
