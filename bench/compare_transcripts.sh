#!/usr/bin/env bash
# Runs two atomfix binaries over the same sources and compares what each
# prints and how it exits, for the verdict, the verdict with -brief and the
# rewrite (whose output files must match too): a change to how the stages
# are put together must not change a single printed byte.
#
#   bash bench/compare_transcripts.sh old-atomfix new-atomfix [source...]
#
# Without sources it takes the fuzzers' corpus (hostile bytes of every
# kind) and a few clips made with ffmpeg. Prints the count of runs compared
# and every difference; exits 1 when any differs.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 old-atomfix new-atomfix [source...]" >&2; exit 2; }
# The runs start in the work folder: the binaries are named from the root.
old_binary="$(realpath "$1")"
new_binary="$(realpath "$2")"
shift 2
. "$(dirname "${BASH_SOURCE[0]}")/two_builds.sh" atomfix compare-transcripts "$old_binary" "$new_binary"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sources=("$@")
if [ ${#sources[@]} -eq 0 ]; then
  for file in "$root"/fuzz/corpus/analyze/* "$root"/fuzz/corpus/rewrite/* "$root"/fuzz/corpus/open_source/*; do
    sources+=("$file")
  done
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=64x64:rate=25 -f lavfi -i sine=frequency=440 -t 4 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/clip.mp4"
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=176x144:rate=30000/1001 -f lavfi -i sine=sample_rate=24000 \
    -t 3 -c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p -c:a aac -movflags +faststart "$work/faststart.mp4"
  head -c 30000 "$work/clip.mp4" >"$work/cut.mp4"
  sources+=("$work/clip.mp4" "$work/faststart.mp4" "$work/cut.mp4")
fi

# One run: its transcript (standard output, then the exit status) in $2.
run() {
  local binary="$1" transcript="$2"
  shift 2
  local status=0
  (cd "$work" && "$binary" "$@" </dev/null >"$transcript" 2>/dev/null) || status=$?
  echo "exit $status" >>"$transcript"
}

runs=0
differ=0
for source in "${sources[@]}"; do
  for mode in verdict brief rewrite; do
    case $mode in
      verdict) args=(-source "$source") ;;
      brief) args=(-source "$source" -brief) ;;
      rewrite) args=(-source "$source" -target TARGET) ;;
    esac
    for side in old new; do
      rm -f "$work/$side.mp4"
      run "${!side}" "$work/$side.txt" "${args[@]/TARGET/$work/$side.mp4}"
    done
    runs=$((runs + 1))
    if ! cmp -s "$work/old.txt" "$work/new.txt"; then
      echo "$(basename "$source") $mode: printed lines DIFFER"
      diff "$work/old.txt" "$work/new.txt" | head -8 || true
      differ=$((differ + 1))
    elif [ "$mode" = rewrite ] && [ -e "$work/old.mp4" -o -e "$work/new.mp4" ] && ! cmp -s "$work/old.mp4" "$work/new.mp4"; then
      echo "$(basename "$source") $mode: outputs DIFFER"
      differ=$((differ + 1))
    fi
  done
done
echo "$runs runs compared, $differ differ"
[ "$differ" -eq 0 ]
