#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, starting
# from the committed corpus. Fails on any crash, leak, timeout or sanitizer
# report; the offending input is kept under the build folder's artifacts/.
#   usage: fuzz/run_fuzzers.sh [seconds per harness, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
harnesses=(analyze rewrite command_line)

bash scripts/install-deps.sh clang libclang-rt-14-dev

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DATOMFIX_FUZZ=ON -DATOMFIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers
# A harness whose code has not landed yet is not built.
targets=()
for h in "${harnesses[@]}"; do
  [ -x "$build/bin/fuzz_$h" ] && targets+=("fuzz_$h")
done

# New inputs go to a scratch folder; the committed corpus is only read.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
  h=${target#fuzz_}
  dict=fuzz/mp4.dict
  [ "$h" = command_line ] && dict=fuzz/command_line.dict
  mkdir -p "$scratch/$h"
  corpus=("$scratch/$h")
  [ -d "fuzz/corpus/$h" ] && corpus+=("fuzz/corpus/$h")
  echo "== $target: $seconds s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
      -dict="$dict" -artifact_prefix="$artifacts/$h-" -print_final_stats=1 \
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
echo "Fuzzing passed: ${targets[*]}"
