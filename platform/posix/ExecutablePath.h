// Where this process's executable lies, and the installation folders that are
// found relative to it, so a build tree and an installed tree both work
// without any setting. Private to platform/ (and its tests).
#pragma once

#include <string>

namespace platform {

// The executable's absolute path (/proc/self/exe resolved); empty when it
// cannot be read.
std::string ExecutablePath();

// The folder that holds the executable, without a trailing "/"; empty when
// unknown.
std::string ExecutableFolder();

// The installation folder: the parent of the executable's folder (<prefix>
// for <prefix>/bin/program); empty when unknown.
std::string InstallationFolder();

// The folder part of path (before its last "/"), without the "/"; empty for a
// bare name; "/" for a name directly under the root.
std::string FolderOf(const std::string& path);

}  // namespace platform
