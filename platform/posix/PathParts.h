// Splitting a POSIX path into the folder that holds its last component and
// that component, the way the file calls need it.
#pragma once

#include <string>

namespace platform {

struct PathParts {
  std::string folder;  // "." for a bare name, "/" for a name right under the root
  std::string name;    // the last component, trailing slashes removed ("/" for the root)
};

PathParts SplitPath(const char* path);

}  // namespace platform
