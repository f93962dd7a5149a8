#!/usr/bin/env bash
# Builds the Debian package of both tools: a release tree configured for the
# system layout (prefix /usr: programs in /usr/bin, modules in
# /usr/lib/<triplet>/atomfix-thumbnailer, the registry file in /etc/torvane),
# compiled with Debian's own compiler and hardening flags, packed by cpack.
# The package is copied to dist/; its path is the last line printed.
#
#   bash scripts/build-deb.sh [build-folder]     (default build/deb)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${1:-build/deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
compileFlags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
linkFlags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DATOMFIX_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$compileFlags" \
  -DCMAKE_EXE_LINKER_FLAGS="$linkFlags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$linkFlags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$linkFlags" >/dev/null
cmake --build "$build" -j"$(nproc)"

# A package left from an earlier run would be taken for this one's.
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "cpack made no single package in $build" >&2; exit 1; }
mkdir -p dist
cp "${packages[0]}" dist/
echo "dist/$(basename "${packages[0]}")"
