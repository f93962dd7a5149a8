#!/usr/bin/env bash
# Compares the atomfix rewrite with a plain file copy and with an FFmpeg
# remux into the same layout, on clips made for the purpose:
#
#   ordinary  110 s of lossless 720p H.264 and 48 kHz AAC: large samples.
#   small     3 hours of 64x64 H.264 and 24 kHz AAC at 32 kbit/s: about
#             half a million samples of a few hundred bytes, in as many
#             chunks, side by side in the file.
#   small-faststart  2 hours of 96x64 H.264 and 48 kHz AAC, 'moov' first.
#
#   bash bench/rewrite_benchmark.sh [atomfix-binary] [rounds] [clip ...]
#
# The clips default to both. For each clip the three commands run in
# alternation, so a slow moment of the machine hits all of them alike, and
# the rounds take the orders of the three in turn, so that each follows
# each of the others equally often (the FFmpeg remux leaves the machine
# slower for a moment than a copy does, and in one fixed order, turned or
# not, the same command would always pay for it). The rounds default to 12,
# each of the six orders twice. Prints the median wall time of each, the ratios atomfix/cp and
# atomfix/ffmpeg, and each command's peak resident memory (the largest over
# the rounds, from /usr/bin/time -v). The clips and every output live in a
# temporary folder that is removed at the end.
#
# BASELINE_ATOMFIX=<another atomfix build> times that build too, in the same
# rounds and orders, and prints atomfix/baseline: a change is judged
# against the build before it on one machine in one run.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/one_atomfix.sh" rewrite-bench "${1:-}"
rounds="${2:-12}"
shift $(($# < 2 ? $# : 2))
clips=("$@")
[ ${#clips[@]} -gt 0 ] || clips=(ordinary small small-faststart)

# make_clip name: writes $work/name.mp4 and prints the atomfix options that
# keep its picture size, rate and sampling.
make_clip() {
  case "$1" in
    ordinary)
      # Lossless H.264 of a busy test pattern grows large quickly.
      ffmpeg -v error -nostdin -y \
        -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -t 110 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p \
        -c:a aac -b:a 128k "$work/$1.mp4"
      echo "-width 1280 -height 720 -frmrate 30000 -frmscale 1001 -sampling 48000"
      ;;
    small)
      ffmpeg -v error -nostdin -y \
        -f lavfi -i "testsrc=size=64x64:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=24000" \
        -t 10800 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
        -c:a aac -b:a 32k "$work/$1.mp4"
      echo "-width 64 -height 64 -frmrate 25 -frmscale 1 -sampling 24000"
      ;;
    small-faststart)
      # Two hours of 96x64 and 48 kHz sound, 'moov' before 'mdat': the
      # chunk offsets move with the rebuilt tables.
      ffmpeg -v error -nostdin -y \
        -f lavfi -i "testsrc=size=96x64:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -t 7200 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
        -c:a aac -b:a 32k -movflags +faststart "$work/$1.mp4"
      echo "-width 96 -height 64 -frmrate 25 -frmscale 1 -sampling 48000"
      ;;
    *)
      echo "unknown clip $1 (ordinary, small, small-faststart)" >&2
      return 2
      ;;
  esac
}

for clip in "${clips[@]}"; do
  echo "making the $clip clip ..."
  options="$(make_clip "$clip")"
  # Before each run the previous output goes and the page cache is written
  # back, so no run pays for another's writes. The wall time is taken around
  # the run; the peak memory comes from /usr/bin/time -v.
  python3 - "$work" "$work/$clip.mp4" "$clip" "$rounds" "$atomfix" "$options" "${BASELINE_ATOMFIX:-}" <<'PYTHON'
import itertools, os, re, statistics, subprocess, sys, time

work, clip, name, rounds, atomfix, options, baseline = sys.argv[1:8]
rounds = int(rounds)
clip_bytes = os.path.getsize(clip)
out = os.path.join(work, "out.mp4")
report = os.path.join(work, "time.txt")
commands = {
    "cp": ["cp", clip, out],
    "ffmpeg": ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", clip, "-c", "copy", "-f", "psp", out],
    "atomfix": [atomfix, "-source", clip, "-target", out] + options.split(),
}
if baseline:
    commands["baseline"] = [baseline, "-source", clip, "-target", out] + options.split()
walls = {command: [] for command in commands}
peaks = {command: 0 for command in commands}
orders = list(itertools.permutations(commands))
for round_number in range(1, rounds + 1):
    print(f"{name}: round {round_number}/{rounds}", flush=True)
    for command in orders[(round_number - 1) % len(orders)]:
        arguments = commands[command]
        if os.path.exists(out):
            os.remove(out)
        os.sync()
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-v", "-o", report] + arguments, stdout=subprocess.DEVNULL)
        walls[command].append(time.perf_counter() - start)
        if result.returncode != 0:
            sys.exit(f"{command} failed with status {result.returncode}")
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(report).read()).group(1))
        peaks[command] = max(peaks[command], peak)

median = {command: statistics.median(values) for command, values in walls.items()}
print(f"{name} clip: {clip_bytes / 1e6:.1f} MB, rounds: {rounds}")
for command in commands:
    print(f"  {command:8s} median wall {median[command]:7.3f} s   peak memory {peaks[command] / 1024:7.1f} MiB")
print(f"  {name} atomfix/cp     {median['atomfix'] / median['cp']:.2f}")
print(f"  {name} atomfix/ffmpeg {median['atomfix'] / median['ffmpeg']:.2f}", flush=True)
if baseline:
    print(f"  {name} atomfix/baseline {median['atomfix'] / median['baseline']:.3f}", flush=True)
PYTHON
  rm -f "$work/$clip.mp4" "$work/out.mp4"
done
