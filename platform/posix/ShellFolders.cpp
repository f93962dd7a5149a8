// Special folders as fixed folders of a POSIX installation.
//
//   CSIDL_SYSTEM                the folder of the installed modules, given
//                               relative to the executable's folder by
//                               PLATFORM_MODULES_FROM_BIN (the build sets it;
//                               the modules lie beside the programs)
//   CSIDL_WINDOWS               /usr/lib, the system's own shared libraries
//   CSIDL_PROGRAM_FILES         /opt, where add-on packages install
//   CSIDL_PROGRAM_FILES_COMMON  /usr/local/lib, code shared by local packages
//
// An item list is only a carrier here: a CoTaskMemAlloc'd block holding the
// folder's path text, released by the caller with CoTaskMemFree as on Windows.
#include <cstring>
#include <string>

#include "Win32.h"

#include "posix/ExecutablePath.h"

#ifndef PLATFORM_MODULES_FROM_BIN
#define PLATFORM_MODULES_FROM_BIN ""
#endif

namespace {

// The folder of the installed modules, written without ".." so that paths
// built on it read plainly (<prefix>/lib/x, not <prefix>/bin/../lib/x).
std::string ModulesFolder() {
  std::string folder = platform::ExecutableFolder();
  const char* relative = PLATFORM_MODULES_FROM_BIN;
  while (!folder.empty() && strncmp(relative, "../", 3) == 0) {
    folder = platform::FolderOf(folder);
    relative += 3;
  }
  if (folder.empty() || relative[0] == '\0') return folder;
  return folder == "/" ? folder + relative : folder + "/" + relative;
}

bool SpecialFolderPath(int folder, std::string* path) {
  switch (folder) {
    case CSIDL_SYSTEM: *path = ModulesFolder(); return !path->empty();
    case CSIDL_WINDOWS: *path = "/usr/lib"; return true;
    case CSIDL_PROGRAM_FILES: *path = "/opt"; return true;
    case CSIDL_PROGRAM_FILES_COMMON: *path = "/usr/local/lib"; return true;
    default: return false;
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
