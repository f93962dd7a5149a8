#!/usr/bin/env bash
# Long fuzzing runs and the large-clip stress check; not part of CI.
#   usage: fuzz/long_run.sh [-t seconds per harness] [-j parallel jobs] [what...]
#   what: any of analyze, rewrite, command_line, stress (default: all of them)
# Each harness runs with -jobs/-workers in parallel for the given time (default
# one hour, 4 jobs) over a corpus kept under the build folder, so runs add up;
# fold its finds into the committed corpus with fuzz/make_corpus.sh <folder>.
# The stress check makes a clip just under 2 GiB with ffmpeg in a temporary
# folder (about 5 GB of space), rewrites it with a plain build of atomfix,
# compares the sample hashes of every stream and prints the peak memory
# (STRESS_BYTES sets another size, for trying the check out quickly).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=3600
jobs=4
while getopts "t:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,10p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
what=("$@")
[ ${#what[@]} -eq 0 ] && what=(analyze rewrite command_line stress)

. fuzz/fuzz_build.sh

fuzz_one() {
  local h=$1
  local corpus=$fuzz_build/long-corpus/$h logs=$fuzz_build/long-logs/$h
  mkdir -p "$corpus" "$logs" "$fuzz_build/artifacts"
  rm -f "$logs"/fuzz-*.log
  echo "== $h: $jobs jobs for $seconds s (logs in $logs)"
  local inputs=("$corpus")
  [ -d "$(corpus_for "$h")" ] && inputs+=("$root/$(corpus_for "$h")")
  local status=0
  # libFuzzer writes one fuzz-<job>.log per job into the working folder.
  (cd "$logs" && "$fuzz_build/bin/fuzz_$h" -jobs="$jobs" -workers="$jobs" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
      -dict="$root/$(dictionary_for "$h")" -artifact_prefix="$fuzz_build/artifacts/$h-" \
      "${inputs[@]}" </dev/null >/dev/null 2>&1) || status=$?
  local runs
  runs=$(awk '/^stat::number_of_executed_units:/ { sum += $2 } END { print sum + 0 }' "$logs"/fuzz-*.log)
  echo "$h: $runs executions in all, $(ls "$corpus" | wc -l) corpus files"
  if grep -lE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY:' "$logs"/fuzz-*.log; then
    echo "$h: FAILED, see the logs above and $fuzz_build/artifacts" >&2
    return 1
  fi
  return $status
}

# Per-stream hashes of every packet's data, one file per stream index.
# Packets with side data print it between their fields, so fields are
# taken by name.
packet_hashes() {  # file, output folder
  mkdir -p "$2"
  ffprobe -v error -show_packets -show_data_hash SHA256 \
    -show_entries packet=stream_index,data_hash -of default=noprint_wrappers=1 "$1" |
    awk -F= -v out="$2" '$1 == "stream_index" { stream = $2 }
                         $1 == "data_hash" { print $2 > (out "/stream" stream) }'
}

stress_check() {
  local plain=${STRESS_BUILD_DIR:-build/stress}
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/atomfix-stress.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  local free_kb
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt $((5 * 1024 * 1024)) ]; then
    echo "stress: needs 5 GB free in $work, has $((free_kb / 1024)) MB" >&2
    return 1
  fi
  cmake -S . -B "$plain" -DCMAKE_BUILD_TYPE=Release -DATOMFIX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$plain" -j"$jobs" --target atomfix >/dev/null

  # One short segment of noisy video (large frames) and sound, repeated by
  # stream copy up to just under the 2 GiB that 32-bit atom sizes allow.
  local limit=$((2 * 1024 * 1024 * 1024))
  local want=${STRESS_BYTES:-$((limit - 96 * 1024 * 1024))}
  echo "== stress: making a clip of about $((want / 1024 / 1024)) MiB"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=1280x720:rate=25,noise=alls=80:allf=t" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 \
    -threads "$jobs" -c:v mpeg4 -q:v 2 -c:a aac -b:a 128k "$work/segment.mp4" </dev/null
  local segment repeats
  segment=$(stat -c %s "$work/segment.mp4")
  # -stream_loop -1 would loop for ever, and -fs stops the copy at the limit
  # whatever happens, so a mistake here cannot fill the disk.
  repeats=$((want / segment - 1))
  [ "$repeats" -ge 0 ] || repeats=0
  ffmpeg -hide_banner -loglevel error -y -stream_loop "$repeats" -i "$work/segment.mp4" -c copy \
    -fs "$limit" "$work/source.mp4" </dev/null
  rm -f "$work/segment.mp4"
  local size
  size=$(stat -c %s "$work/source.mp4")
  echo "stress: source is $size bytes ($((limit - size)) under 2 GiB)"
  [ "$size" -lt "$limit" ] || { echo "stress: source is not under 2 GiB" >&2; return 1; }

  local status=0
  /usr/bin/time -v "$plain/bin/atomfix" -source "$work/source.mp4" -target "$work/target.mp4" \
    >"$work/atomfix.log" 2>"$work/time.log" </dev/null || status=$?
  grep -E '^(Analyze|Flush) result' "$work/atomfix.log" || true
  echo "stress: atomfix exit status $status, peak memory $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.log") KiB," \
    "$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time.log") elapsed"
  [ "$status" -eq 0 ] || return 1

  packet_hashes "$work/source.mp4" "$work/hashes-source"
  packet_hashes "$work/target.mp4" "$work/hashes-target"
  local stream failed=0
  for stream in "$work"/hashes-source/*; do
    stream=$(basename "$stream")
    echo "stress: $stream: $(wc -l <"$work/hashes-source/$stream") packets in the source," \
      "$(wc -l <"$work/hashes-target/$stream" 2>/dev/null || echo 0) in the target"
    cmp -s "$work/hashes-source/$stream" "$work/hashes-target/$stream" || failed=1
  done
  if [ "$failed" -ne 0 ]; then
    echo "stress: sample data differs between source and target" >&2
    return 1
  fi
  echo "stress: every sample of every stream is intact"
  "$plain/bin/atomfix" -source "$work/target.mp4" </dev/null | tail -n 1
}

failures=()
fuzz_targets_built=0
for item in "${what[@]}"; do
  if [ "$item" = stress ]; then
    stress_check || failures+=(stress)
    continue
  fi
  if [ "$fuzz_targets_built" -eq 0 ]; then
    build_fuzzers
    fuzz_targets_built=1
  fi
  if ! built_harnesses | grep -qx "$item"; then
    echo "$item: not built, skipped"
    continue
  fi
  fuzz_one "$item" || failures+=("$item")
done

if [ ${#failures[@]} -ne 0 ]; then
  echo "Failed: ${failures[*]}" >&2
  exit 1
fi
echo "All passed: ${what[*]}"
