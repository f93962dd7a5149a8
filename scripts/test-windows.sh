#!/usr/bin/env bash
# Builds the Windows tree and runs it under Wine against the Linux build:
#   test-windows.sh <Linux build folder>
# Never reads standard input and opens no window.
set -euo pipefail
cd "$(dirname "$0")/.."

linux_build=${1:?usage: test-windows.sh <Linux build folder>}
build=${WINDOWS_BUILD_DIR:-build/windows}
bash scripts/install-deps.sh wine64 wine
start=$SECONDS
WINDOWS_BUILD_DIR=$build DIST_DIR=$build/dist bash scripts/build-windows.sh
echo "Windows build: $((SECONDS - start)) s"

start=$SECONDS
status=0
bash tests/windows/run_suites.sh "$build/bin" "$build/e2e" || status=1
bash tests/windows/atomfix_e2e.sh "$linux_build/bin" "$build/bin" "$build/e2e" || status=1
bash tests/windows/reencode_e2e.sh "$linux_build/bin" "$build/bin" "$build/e2e" || status=1
bash tests/windows/thumbnailer_e2e.sh "$build/bin" "$build/e2e" || status=1
bash tests/windows/thumbnailhandler_e2e.sh "$linux_build/bin" "$build/bin" "$build/e2e" || status=1
bash tests/windows/package_e2e.sh "$build"/dist/*-win64.zip "$build/bin" "$build/e2e" || status=1
echo "Windows tests under Wine: $((SECONDS - start)) s"
exit "$status"
