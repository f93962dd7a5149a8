#!/usr/bin/env bash
# Times a batch of clips put on a stick in one atomfix run against the same
# clips done one by one, as a script would do them before the stick mode:
# one `atomfix -source clip -target out` and one `thumbnailer -source clip
# -target out.jpg -maxsize 8192` per clip.
#
#   bash bench/stick_batch_benchmark.sh [bin-folder] [clips] [rounds] [seconds]
#
# bin-folder holds atomfix, thumbnailer and the modules (default build/bin;
# a release build, not a sanitizer one, gives the figures worth quoting). The
# clips (H.264 Baseline 320x240 at 29.97 frames/s with AAC at 24 kHz, each
# `seconds` long, default 20 clips of 30 s) are made with ffmpeg in a
# temporary folder that is removed at the end. The two ways run in
# alternation, each round starting with the other, on the same two cores
# (BENCH_CPUS, a taskset list; empty runs unpinned), so a slow moment of the
# machine hits both alike. Prints the median wall time of each, per batch and
# per clip, and the ratio batch/one-by-one (below 1: the batch is faster).
# Both ways must write the same videos byte for byte (the stick's names
# aside) and a thumbnail for each clip.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-$here/../build/bin}"
count="${2:-20}"
rounds="${3:-5}"
seconds="${4:-30}"

cpus="${BENCH_CPUS-0,1}"
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
for tool in ffmpeg python3 ${cpus:+taskset}; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
for program in atomfix thumbnailer; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/stick-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clips"
for i in $(seq -w 1 "$count"); do
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=30000/1001" \
    -f lavfi -i "sine=frequency=$((300 + 10#$i * 20)):sample_rate=24000" -t "$seconds" \
    -c:v libx264 -profile:v baseline -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 "$work/clips/clip$i.mp4"
done

now() { python3 -c 'import time; print(time.monotonic())'; }

batch() {
  rm -rf "$work/stick" && mkdir -p "$work/stick"
  "${pin[@]}" "$bin/atomfix" -source "$work/clips/*.mp4" -stick "$work/stick" >/dev/null
}

one_by_one() {
  rm -rf "$work/single" && mkdir -p "$work/single"
  for clip in "$work"/clips/*.mp4; do
    name=$(basename "$clip" .mp4)
    "${pin[@]}" "$bin/atomfix" -source "$clip" -target "$work/single/$name.MP4" >/dev/null
    "${pin[@]}" "$bin/thumbnailer" -source "$clip" -target "$work/single/$name.JPG" -maxsize 8192 >/dev/null
  done
}

times_batch=()
times_single=()
for round in $(seq 1 "$rounds"); do
  order=(batch one_by_one)
  [ $((round % 2)) -eq 0 ] && order=(one_by_one batch)
  for way in "${order[@]}"; do
    start=$(now)
    "$way"
    end=$(now)
    elapsed=$(python3 -c "print($end - $start)")
    if [ "$way" = batch ]; then times_batch+=("$elapsed"); else times_single+=("$elapsed"); fi
  done
done

# The same videos either way: the stick's numbers follow the clips' order.
status=0
number=1
for clip in "$work"/clips/*.mp4; do
  name=$(basename "$clip" .mp4)
  stick_video=$(printf '%s/stick/MP_ROOT/100ANV01/MAQ%05d.MP4' "$work" "$number")
  # The title is the source's name in both; only the file names differ.
  if ! cmp -s "$stick_video" "$work/single/$name.MP4"; then
    echo "$name: the videos differ" >&2
    status=1
  fi
  [ -s "${stick_video%.MP4}.THM" ] || { echo "$name: no thumbnail on the stick" >&2; status=1; }
  number=$((number + 1))
done

python3 - "$count" "${times_batch[*]}" "${times_single[*]}" <<'PY'
import statistics, sys
count = int(sys.argv[1])
batch = statistics.median(float(t) for t in sys.argv[2].split())
single = statistics.median(float(t) for t in sys.argv[3].split())
print(f"{count} clips, median of {len(sys.argv[2].split())} rounds")
print(f"  one atomfix -stick run:           {batch:7.3f} s  ({batch / count * 1000:6.1f} ms a clip)")
print(f"  atomfix -target + thumbnailer:    {single:7.3f} s  ({single / count * 1000:6.1f} ms a clip)")
print(f"  batch / one by one:               {batch / single:7.3f}")
PY
exit $status
