#!/usr/bin/env bash
# Runs the cross-built GoogleTest suites under Wine.
#   run_suites.sh <Windows bin folder> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
bin=$(readlink -f "$1")
mkdir -p "$2"
wine_setup "$(readlink -f "$2")/wineprefix"
trap wine_done EXIT

status=0
for suite in "$bin"/*_tests.exe; do
  echo "== $(basename "$suite")"
  (cd "$bin" && wine_run "$suite" --gtest_brief=1) || { echo "FAIL: $(basename "$suite")"; status=1; }
done
exit "$status"
