// The executable's location, read once from the kernel's link.
#include "platform/posix/ExecutablePath.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // A path that fills the whole buffer may have been cut; treat it as unknown.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ExecutableFolder() { return FolderOf(ExecutablePath()); }

std::string InstallationFolder() {
  const std::string folder = ExecutableFolder();
  return folder.empty() ? folder : FolderOf(folder);
}

}  // namespace platform
