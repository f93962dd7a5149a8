#!/usr/bin/env bash
# Compares atomfix -reencode with the ffmpeg command that does the same
# encode for the handheld: the same encoder (libx264), preset, profile,
# level, reference frames, rate control, picture size and rate, the sound
# copied, written with FFmpeg's -f psp muxer.
#
#   bash bench/reencode_benchmark.sh [atomfix-binary] [rounds] [seconds]
#
# The clip: a phone's 1080p60 H.264 High video with 48 kHz stereo AAC,
# `seconds` long (default 30). The two commands run in alternation, each
# round in the other order, so a slow moment of the machine hits both alike
# (rounds default to 6). Prints the median wall time of each, the ratio
# atomfix/ffmpeg and each one's peak resident memory (the largest over the
# rounds, from /usr/bin/time -v). Everything lives in a temporary folder
# that is removed at the end.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
atomfix="${1:-$here/../build/bin/atomfix}"
rounds="${2:-6}"
seconds="${3:-30}"

for tool in ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$atomfix" ] || { echo "no atomfix binary at $atomfix" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/reencode-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -nostdin -y \
  -f lavfi -i "testsrc2=size=1920x1080:rate=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t "$seconds" -c:v libx264 -profile:v high -preset veryfast -pix_fmt yuv420p \
  -c:a aac -ac 2 -b:a 128k "$work/phone.mp4"

# What the encoding component does for 3.30: 1920x1080 fitted into 480x272
# (480x270 and a bar), 60 to 30 fps, Main 3.0, two reference frames, at most
# 768 kbit/s with the average aimed at 90 % of it.
ffmpeg_run() {
  ffmpeg -v error -nostdin -y -i "$work/phone.mp4" \
    -vf "scale=480:270:flags=bicubic,setsar=1,pad=480:272:0:0:black,fps=30/1,format=yuv420p" \
    -c:v libx264 -preset fast -profile:v main -level 3.0 -refs 2 -x264-params slices=1:sliced-threads=0 \
    -b:v 691k -maxrate 768k -bufsize 1536k -c:a copy -f psp "$work/ffmpeg.mp4"
}
atomfix_run() {
  "$atomfix" -source "$work/phone.mp4" -target "$work/atomfix.mp4" -reencode -brief >"$work/atomfix.log"
}

# time_run name: runs name_run under /usr/bin/time, appends "seconds kb".
time_run() {
  /usr/bin/time -f "%e %M" -o "$work/$1.time" bash -c "$(declare -f "$1_run"); work='$work'; atomfix='$atomfix'; $1_run"
  cat "$work/$1.time" >>"$work/$1.times"
}

for ((round = 0; round < rounds; ++round)); do
  if ((round % 2 == 0)); then
    time_run atomfix
    time_run ffmpeg
  else
    time_run ffmpeg
    time_run atomfix
  fi
done
grep -q "Output check: compatible with PSP" "$work/atomfix.log" || { echo "atomfix's output did not pass its check" >&2; exit 1; }

python3 - "$work" <<'PY'
import statistics, sys
work = sys.argv[1]
result = {}
for name in ("atomfix", "ffmpeg"):
    rows = [line.split() for line in open(f"{work}/{name}.times") if line.strip()]
    result[name] = (statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows))
for name, (seconds, kb) in result.items():
    print(f"{name:8s} median {seconds:7.2f} s   peak {kb / 1024:7.1f} MiB")
print(f"ratio atomfix/ffmpeg {result['atomfix'][0] / result['ffmpeg'][0]:.3f}")
PY
