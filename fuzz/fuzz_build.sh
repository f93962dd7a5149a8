# Sourced by the fuzz scripts: the clang build of the harnesses and where
# each harness finds its corpus and dictionary. Run from the source root.

fuzz_harnesses=(analyze rewrite command_line open_source stream_thumbnail)

# Configures and builds the harnesses (and any further targets given) into
# $fuzz_build, installing clang and its fuzzer runtime when missing.
build_fuzzers() {
  bash scripts/install-deps.sh clang libclang-rt-14-dev
  cmake -S . -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DATOMFIX_FUZZ=ON -DATOMFIX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$fuzz_build" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzzers "$@"
}

# The harnesses that were built.
built_harnesses() {
  local h
  for h in "${fuzz_harnesses[@]}"; do
    [ -x "$fuzz_build/bin/fuzz_$h" ] && echo "$h"
  done
  return 0
}

dictionary_for() {
  case "$1" in
    command_line) echo fuzz/command_line.dict ;;
    open_source | stream_thumbnail) echo fuzz/containers.dict ;;
    *) echo fuzz/mp4.dict ;;
  esac
}

# The committed corpus a harness starts from: the source's open and the
# thumbnail from a stream read the same kinds of bytes.
corpus_for() {
  case "$1" in
    stream_thumbnail) echo fuzz/corpus/open_source ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

fuzz_build=$(realpath -m "${FUZZ_BUILD_DIR:-build/fuzz}")
