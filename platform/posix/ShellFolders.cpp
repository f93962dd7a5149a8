// Special folders as fixed folders of a POSIX installation.
//
//   CSIDL_SYSTEM                the folder of the installed modules, found
//                               from the executable's folder (InstallLayout.h:
//                               beside the programs, or the configured module
//                               folder such as /usr/lib/<triplet>/<package>)
//   CSIDL_WINDOWS               /usr/lib, the system's own shared libraries
//   CSIDL_PROGRAM_FILES         /opt, where add-on packages install
//   CSIDL_PROGRAM_FILES_COMMON  /usr/local/lib, code shared by local packages
//
// An item list is only a carrier here: a CoTaskMemAlloc'd block holding the
// folder's path text, released by the caller with CoTaskMemFree as on Windows.
#include <cstring>
#include <string>

#include "platform/Win32.h"

#include "platform/posix/ExecutablePath.h"
#include "platform/posix/InstallLayout.h"

namespace {

bool SpecialFolderPath(int folder, std::string* path) {
  switch (folder) {
    case CSIDL_SYSTEM:
      *path = platform::ModulesFolderFor(platform::ExecutableFolder());
      return !path->empty();
    case CSIDL_WINDOWS:
      *path = "/usr/lib";
      return true;
    case CSIDL_PROGRAM_FILES:
      *path = "/opt";
      return true;
    case CSIDL_PROGRAM_FILES_COMMON:
      *path = "/usr/local/lib";
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* idList) {
  if (idList == nullptr) return E_INVALIDARG;
  *idList = nullptr;
  std::string path;
  if (!SpecialFolderPath(folder, &path)) return E_INVALIDARG;
  void* block = CoTaskMemAlloc(path.size() + 1);
  if (block == nullptr) return E_OUTOFMEMORY;
  memcpy(block, path.c_str(), path.size() + 1);
  *idList = static_cast<LPITEMIDLIST>(block);
  return S_OK;
}

// path has room for MAX_PATH bytes; a longer folder fails with an empty text.
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path) {
  if (path == nullptr) return FALSE;
  path[0] = '\0';
  if (idList == nullptr) return FALSE;
  const char* text = reinterpret_cast<const char*>(idList);
  const size_t length = strnlen(text, MAX_PATH);
  if (length >= MAX_PATH) return FALSE;
  memcpy(path, text, length + 1);
  return TRUE;
}
