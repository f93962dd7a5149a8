#!/usr/bin/env bash
# Builds the Windows programs and modules on Linux with Debian's mingw-w64
# (64-bit, posix threads) into build/windows/bin. Never reads standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh mingw-w64 nasm zip

build=${WINDOWS_BUILD_DIR:-build/windows}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs"
