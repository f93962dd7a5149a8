#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds and checks the Debian package, builds the
# Windows tree and tests it under Wine, runs every fuzz harness for a bounded
# time and then every test, so that the test runner's summary closes the
# output. Never reads standard input.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${BUILD_DIR:-build/test}
jobs=$(nproc)
# Warnings are errors here: a dropped result (the HRESULT functions are
# [[nodiscard]]) or any other warning fails the run.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DATOMFIX_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"

# The Debian package, built from a release tree of its own (build/deb) and
# checked: its contents, and both tools run from it (scripts/check-deb.sh).
# Like the fuzzers' failure, its failure fails the run after the tests.
package_status=0
bash scripts/check-deb.sh </dev/null || package_status=$?

# FFmpeg's libraries keep a few process-lifetime allocations; leaks in our own
# code still fail the run because the suppressions name only those libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The Windows build, run under Wine and compared with the Linux build
# (scripts/test-windows.sh); its failure, too, fails the run after the tests.
windows_status=0
bash scripts/test-windows.sh "$build" </dev/null || windows_status=$?

# The fuzzers run before the tests so that the test runner's summary closes the
# output; their failure still fails the run, after the tests have had their say.
fuzz_status=0
bash fuzz/run_fuzzers.sh "${FUZZ_SECONDS:-60}" || fuzz_status=$?
ctest --test-dir "$build" --output-on-failure -j"$jobs" </dev/null
if [ "$package_status" -ne 0 ]; then
  echo "The package check failed (status $package_status); see its output above." >&2
fi
if [ "$windows_status" -ne 0 ]; then
  echo "The Windows step failed (status $windows_status); see its output above." >&2
fi

if [ "$fuzz_status" -ne 0 ]; then
  echo "The fuzz step failed (status $fuzz_status); see its output above." >&2
  exit "$fuzz_status"
fi
[ "$package_status" -eq 0 ] || exit "$package_status"
[ "$windows_status" -eq 0 ] || exit "$windows_status"
