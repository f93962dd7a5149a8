#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, starting
# from the committed corpus. Fails on any crash, leak, timeout or sanitizer
# report; the offending input is kept under the build folder's artifacts/.
#   usage: fuzz/run_fuzzers.sh [seconds per harness, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
. fuzz/fuzz_build.sh
build_fuzzers
mapfile -t harnesses < <(built_harnesses)

# New inputs go to a scratch folder; the committed corpus is only read.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$fuzz_build/artifacts"
mkdir -p "$artifacts"

failed=()
for h in "${harnesses[@]}"; do
  target=fuzz_$h
  mkdir -p "$scratch/$h"
  corpus=("$scratch/$h")
  [ -d "$(corpus_for "$h")" ] && corpus+=("$(corpus_for "$h")")
  echo "== $target: $seconds s"
  if ! "$fuzz_build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
      -dict="$(dictionary_for "$h")" -artifact_prefix="$artifacts/$h-" \
      "${corpus[@]}" </dev/null 2>"$scratch/$h.log"; then
    tail -n 60 "$scratch/$h.log"
    failed+=("$target")
  else
    grep -E '^Done' "$scratch/$h.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "Fuzzing passed: ${harnesses[*]}"
