// Modules loaded at run time over the dynamic loader.
//
// A bare name is looked for next to the executable first, because that is
// where the build tree puts the programs' modules and where Windows looks
// first; then the loader's own search (LD_LIBRARY_PATH, run paths, the system
// folders) runs. A name with a folder is loaded from that folder only.
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>

#include "platform/posix/ErrnoMapping.h"
#include "platform/posix/ExecutablePath.h"
#include "platform/posix/FileAttributes.h"
#include "platform/posix/ModuleName.h"

namespace {

constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

bool EndsWithDllNoCase(const std::string& name) {
  if (name.size() < 4) return false;
  const char* tail = name.c_str() + name.size() - 4;
  return strcasecmp(tail, ".dll") == 0;
}

void* OpenBareName(const std::string& fileName) {
  const std::string folder = platform::ExecutableFolder();
  if (!folder.empty()) {
    const std::string besideExecutable = folder + "/" + fileName;
    if (platform::IsRegularFile(besideExecutable)) {
      if (void* module = dlopen(besideExecutable.c_str(), kOpenFlags)) return module;
    }
  }
  return dlopen(fileName.c_str(), kOpenFlags);
}

// Copies text into a caller's buffer of size bytes the way Windows does for
// module file names: cut to size - 1 bytes and terminated; a cut copy returns
// size with ERROR_INSUFFICIENT_BUFFER.
DWORD CopyModuleFileName(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    platform::Fail(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() >= size) {
    memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
    platform::Fail(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, text.c_str(), text.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}

std::string LoadedModulePath(HMODULE module) {
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return std::string();
  }
  return map->l_name;
}

}  // namespace

namespace platform {

std::string PosixModulePath(const std::string& windowsName) {
  std::string path = windowsName;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(nameStart);
  if (name.empty()) return path;
  if (EndsWithDllNoCase(name)) {
    name.resize(name.size() - 4);
  } else if (name.find('.') != std::string::npos) {
    return path;
  }
  return path.substr(0, nameStart) + "lib" + name + ".so";
}

}  // namespace platform

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) {
    platform::Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string path = platform::PosixModulePath(fileName);
  void* module = nullptr;
  if (!path.empty()) {
    module = path.find('/') == std::string::npos ? OpenBareName(path) : dlopen(path.c_str(), kOpenFlags);
  }
  if (module == nullptr) {
    platform::Fail(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(module);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr) {
    platform::Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* address = dlsym(module, procName);
  if (address == nullptr) {
    platform::Fail(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  if (module == nullptr || dlclose(module) != 0) return platform::Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  const std::string path = module == nullptr ? platform::ExecutablePath() : LoadedModulePath(module);
  if (path.empty()) {
    platform::Fail(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModuleFileName(path, fileName, size);
}
