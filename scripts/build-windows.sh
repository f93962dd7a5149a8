#!/usr/bin/env bash
# Builds the Windows programs and modules on Linux with Debian's mingw-w64
# (64-bit, posix threads) into build/windows/bin, with the libraries the
# modules link statically built first (once per version, cached outside the
# clone: scripts/windows/third-party.sh), and packs them into
# dist/atomfix-thumbnailer-<version>-win64.zip. Never reads standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh mingw-w64 libz-mingw-w64-dev nasm zip dpkg-dev

build=${WINDOWS_BUILD_DIR:-build/windows}
# ATOMFIX_JOBS caps the parallel jobs on a shared machine.
jobs=${ATOMFIX_JOBS:-$(nproc)}
mapfile -t prefixes < <(bash scripts/windows/third-party.sh all </dev/null)

# Only the libraries built for Windows, never the build machine's.
pkgconfig=""
for prefix in "${prefixes[@]}"; do pkgconfig+="${pkgconfig:+:}$prefix/lib/pkgconfig"; done
export PKG_CONFIG_LIBDIR=$pkgconfig
unset PKG_CONFIG_PATH

# pkg-config's findings stay in the CMake cache: libraries of another version
# or recipe need a fresh configuration.
prefix_list=$(printf '%s\n' "${prefixes[@]}")
if [ "$(cat "$build/third-party-prefixes" 2>/dev/null)" != "$prefix_list" ]; then
  rm -f "$build/CMakeCache.txt"
  mkdir -p "$build"
  printf '%s\n' "$prefix_list" >"$build/third-party-prefixes"
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "-DWINDOWS_PREFIXES=$(IFS=';'; echo "${prefixes[*]}")" >/dev/null
cmake --build "$build" -j"$jobs"
bash scripts/windows/package.sh "$build" "${DIST_DIR:-dist}" "${prefixes[@]}"
