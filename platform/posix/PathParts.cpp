#include "platform/posix/PathParts.h"

namespace platform {

PathParts SplitPath(const char* path) {
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return {".", text};
  if (slash == 0) return {"/", text.size() == 1 ? text : text.substr(1)};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace platform
