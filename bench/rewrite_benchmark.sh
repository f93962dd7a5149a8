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
seconds="${3:-110}"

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

# Before each run the previous output goes and the page cache is written
# back, so no run pays for another's writes. The wall time is taken around
# the run; the peak memory comes from /usr/bin/time -v.
python3 - "$work" "$clip" "$clip_bytes" "$rounds" "$atomfix" <<'PYTHON'
import os, re, statistics, subprocess, sys, time

work, clip, clip_bytes, rounds, atomfix = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
out = os.path.join(work, "out.mp4")
report = os.path.join(work, "time.txt")
commands = {
    "cp": ["cp", clip, out],
    "ffmpeg": ["ffmpeg", "-v", "error", "-y", "-i", clip, "-c", "copy", "-f", "psp", out],
    "atomfix": [atomfix, "-source", clip, "-target", out, "-width", "1280", "-height", "720",
                "-frmrate", "30000", "-frmscale", "1001", "-sampling", "48000"],
}
walls = {name: [] for name in commands}
peaks = {name: 0 for name in commands}
for round_number in range(1, rounds + 1):
    print(f"round {round_number}/{rounds}", flush=True)
    for name, command in commands.items():
        if os.path.exists(out):
            os.remove(out)
        os.sync()
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-v", "-o", report] + command, stdout=subprocess.DEVNULL)
        walls[name].append(time.perf_counter() - start)
        if result.returncode != 0:
            sys.exit(f"{name} failed with status {result.returncode}")
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(report).read()).group(1))
        peaks[name] = max(peaks[name], peak)

median = {name: statistics.median(values) for name, values in walls.items()}
print(f"clip size: {clip_bytes / 1e6:.1f} MB, rounds: {rounds}")
for name in commands:
    print(f"{name:8s} median wall {median[name]:7.3f} s   peak memory {peaks[name] / 1024:7.1f} MiB")
print(f"atomfix/cp     {median['atomfix'] / median['cp']:.2f}")
print(f"atomfix/ffmpeg {median['atomfix'] / median['ffmpeg']:.2f}")
PYTHON
