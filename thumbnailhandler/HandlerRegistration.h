// The thumbnail handler's registry entries, in one of two scopes:
//   <scope>\Software\Classes\CLSID\{60549C34-...}
//     (default) = "Video thumbnail handler"
//     InprocServer32: (default) = <path of thumbnailhandler.dll>, ThreadingModel = Apartment
//     ReplacedHandlers: .<ext> = the handler the extension named before, if any
//   <scope>\Software\Classes\.<ext>\ShellEx\{E357FCCD-A995-4576-B01F-234630154E96}
//     (default) = {60549C34-...}, for every extension of HandledExtensions.h
//     whose container the FFmpeg built in can read
// with <scope> HKEY_LOCAL_MACHINE (every user; needs an administrator) or
// HKEY_CURRENT_USER (this user only, no rights needed; it comes before the
// machine's entries).
//
// Unregistering leaves the registry as it was before: an extension whose
// handler is still this one gets back the handler it named before, or loses
// the entry and the keys left empty by that (Software\Classes itself
// stays); another program's handler, put in since, is left alone.
#pragma once

#include <string>

#include "platform/Win32.h"

namespace thumbnailhandler {

enum class RegistrationScope { kMachine, kUser };

// modulePath: the DLL's full path. On a failure what was written is
// removed again. E_ACCESSDENIED when the scope cannot be written.
[[nodiscard]] HRESULT RegisterHandler(RegistrationScope scope, const std::wstring& modulePath);

// S_OK also when nothing was registered in the scope.
[[nodiscard]] HRESULT UnregisterHandler(RegistrationScope scope);

// Tells the shell that file types changed, so that open folders take up
// the new handler or drop the old one.
void AnnounceAssociationChange();

}  // namespace thumbnailhandler
