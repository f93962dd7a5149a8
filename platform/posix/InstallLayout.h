// Where an installation keeps the programs' run-time modules and the registry
// file, found from the folder of the running executable, so the build tree, a
// self-contained installation under any prefix and a system installation under
// /usr each work without any setting. Private to platform/ (and its tests).
#pragma once

#include <string>

namespace platform {

// The folder of the installed modules for programs in executableFolder: the
// configured module folder relative to the programs' folder, when that folder
// exists; otherwise executableFolder itself, where the build tree (and an
// installation that keeps the modules beside the programs) has them. Written
// without "..": <prefix>/lib/x, not <prefix>/bin/../lib/x. Empty when
// executableFolder is empty.
std::string ModulesFolderFor(const std::string& executableFolder);

// The registry file for programs in executableFolder, <prefix>/bin:
//   1. <prefix>/etc/torvane/registry.reg (the build tree, an installation
//      under /usr/local, /opt/x or a home folder), when it exists;
//   2. otherwise, for a prefix whose last component is "usr", the file in the
//      configuration folder beside it, <prefix>/../etc/torvane/registry.reg:
//      /etc/torvane/registry.reg for /usr (a packaged installation), or
//      <root>/etc/... for a system tree unpacked under another root; when
//      that file exists;
//   3. otherwise registry.reg in the folder of the installed modules, when
//      it exists: the copy a packaged installation keeps under /usr, for a
//      sandbox that shows /usr and not /etc (desktop thumbnail clients run
//      the thumbnailer in one);
//   4. otherwise the first path (a missing file is an empty registry).
// Empty when executableFolder is empty.
std::string RegistryPathFor(const std::string& executableFolder);

}  // namespace platform
