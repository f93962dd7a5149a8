// The installation's layout as the build configured it (relative to the
// programs' folder, since the prefix may still change at install time), and
// the look-ups that tell the build tree from an installed tree.
#include "platform/posix/InstallLayout.h"

#include <cstring>

#include "platform/posix/ExecutablePath.h"
#include "platform/posix/FileAttributes.h"

#ifndef PLATFORM_MODULES_FROM_BIN
#define PLATFORM_MODULES_FROM_BIN ""
#endif
#ifndef PLATFORM_REGISTRY_FROM_BIN
#define PLATFORM_REGISTRY_FROM_BIN "../etc/torvane/registry.reg"
#endif
// The registry file below a configuration folder (a prefix's etc/, or /etc).
#ifndef PLATFORM_REGISTRY_FROM_ETC
#define PLATFORM_REGISTRY_FROM_ETC "torvane/registry.reg"
#endif

namespace platform {

namespace {

constexpr char kRegistryFileName[] = "registry.reg";

// folder joined with a relative path; leading "../" steps go up a folder
// instead of staying in the text.
std::string Join(std::string folder, const char* relative) {
  while (!folder.empty() && strncmp(relative, "../", 3) == 0) {
    folder = FolderOf(folder);
    relative += 3;
  }
  if (folder.empty() || relative[0] == '\0') return folder;
  return folder == "/" ? folder + relative : folder + "/" + relative;
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ModulesFolderFor(const std::string& executableFolder) {
  if (executableFolder.empty()) return executableFolder;
  const std::string installed = Join(executableFolder, PLATFORM_MODULES_FROM_BIN);
  return IsFolder(installed) ? installed : executableFolder;
}

std::string RegistryPathFor(const std::string& executableFolder) {
  if (executableFolder.empty()) return executableFolder;
  // Kept as the plain text <bin>/../etc/..., as documented and as before.
  const std::string besidePrefix = executableFolder + "/" + PLATFORM_REGISTRY_FROM_BIN;
  if (IsRegularFile(besidePrefix)) return besidePrefix;
  const std::string prefix = FolderOf(executableFolder);
  if (LastComponent(prefix) == "usr") {
    const std::string systemFile = Join(Join(FolderOf(prefix), "etc"), PLATFORM_REGISTRY_FROM_ETC);
    if (IsRegularFile(systemFile)) return systemFile;
  }
  const std::string besideModules = Join(ModulesFolderFor(executableFolder), kRegistryFileName);
  if (IsRegularFile(besideModules)) return besideModules;
  return besidePrefix;
}

}  // namespace platform
