#!/usr/bin/env bash
# Compares the atomfix rewrite with a plain file copy and with an FFmpeg
# remux into the same layout, on one large clip made for the purpose.
#
#   bash bench/rewrite_benchmark.sh [atomfix-binary] [rounds] [seconds]
#
# The three commands run in alternation, so a slow moment of the machine hits
# all of them alike. Prints the median wall time of each, the ratios
# atomfix/cp and atomfix/ffmpeg, and each command's peak resident memory
# (the largest over the rounds, from /usr/bin/time -v). The clip and every
# output live in a temporary folder that is removed at the end.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
atomfix="${1:-$here/../build/bin/atomfix}"
rounds="${2:-7}"
seconds="${3:-60}"

for tool in ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$atomfix" ] || { echo "no atomfix binary at $atomfix" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/rewrite-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

clip="$work/clip.mp4"
echo "making a ${seconds}s clip ..."
# Lossless H.264 of a busy test pattern grows large quickly; 48 kHz AAC beside it.
ffmpeg -v error -y \
  -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t "$seconds" -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p \
  -c:a aac -b:a 128k "$clip"
clip_bytes=$(stat -c %s "$clip")
echo "clip: $clip_bytes bytes"
if [ "$clip_bytes" -lt 200000000 ]; then
  echo "clip is smaller than 200 MB; raise the seconds argument" >&2
  exit 2
fi

# run NAME COMMAND...: one timed run, appending "seconds kbytes" to NAME's log.
run() {
  local name="$1"; shift
  rm -f "$work/out.mp4"
  sync
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1
  python3 - "$work/time.txt" >>"$work/$name.log" <<'EOF'
import re, sys
text = open(sys.argv[1]).read()
wall = re.search(r"Elapsed \(wall clock\) time.*: (.*)", text).group(1).split(":")
secs = sum(float(part) * 60 ** i for i, part in enumerate(reversed(wall)))
peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)
print(secs, peak)
EOF
}

for round in $(seq 1 "$rounds"); do
  echo "round $round/$rounds"
  run cp cp "$clip" "$work/out.mp4"
  run ffmpeg ffmpeg -v error -y -i "$clip" -c copy -f psp "$work/out.mp4"
  run atomfix "$atomfix" -source "$clip" -target "$work/out.mp4" \
    -width 1280 -height 720 -frmrate 30000 -frmscale 1001 -sampling 48000
done

python3 - "$work" "$clip_bytes" <<'EOF'
import statistics, sys
work, clip_bytes = sys.argv[1], int(sys.argv[2])
stats = {}
for name in ("cp", "ffmpeg", "atomfix"):
    rows = [line.split() for line in open(f"{work}/{name}.log")]
    stats[name] = (statistics.median(float(r[0]) for r in rows),
                   max(int(r[1]) for r in rows))
print(f"clip size: {clip_bytes / 1e6:.1f} MB, rounds: {len(rows)}")
for name, (wall, peak) in stats.items():
    print(f"{name:8s} median wall {wall:7.3f} s   peak memory {peak / 1024:7.1f} MiB")
print(f"atomfix/cp     {stats['atomfix'][0] / stats['cp'][0]:.2f}")
print(f"atomfix/ffmpeg {stats['atomfix'][0] / stats['ffmpeg'][0]:.2f}")
EOF
