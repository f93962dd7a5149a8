#!/usr/bin/env bash
# Times thumbnailer against ffmpegthumbnailer -s 160 and a plain ffmpeg
# seek-and-grab of one frame (-ss at 10 % of the duration, -s 160x120), on
# clips made for the purpose in a temporary folder that is removed at the end:
#   short  640x360, keyframes 10 s apart (the keyframe after 10 % is taken)
#   long   the same for more than ten minutes (small bit rate)
#   hd     1280x720 at 30 frames/s, keyframes 8.3 s apart
#   near   1280x720 at 30 frames/s, keyframes 50 frames apart: 10 % of 40 s
#          lies 20 frames after a keyframe and is decoded forward to
#   4k     3840x2160 at 30 frames/s, keyframes 2 s apart (as phones record):
#          10 % of 20 s is a keyframe
#   hevc4k 3840x2160 HEVC at 30 frames/s for 10 s, keyframes 8.3 s apart: the
#          keyframe at the start is a second before 10 %, the next one after half
#   fhd    1920x1080 for 60 s, keyframes 2 s apart
#   vp9    1280x720 VP9 in WebM for 30 s, the encoder's own keyframe spacing
# and clips trimmed as phones and editors trim, without re-encoding
# (ffmpeg -ss 3.1 -i source -t 5.3 -c copy): each keeps its source's
# keyframe at 0, 3.1 s before its edit list starts the presentation:
#   trimmed    1280x720 H.264 High, source keyframes at 0 and 8 s (so the next
#              one lies 4.9 s in, past half of the 5.3 s)
#   trim4k     the same at 3840x2160
#   trimhevc   the same in 1920x1080 HEVC
#   trimrot    the same as trimmed, turned by 90 degrees (a phone held upright)
#   trimbframes 1280x720 H.264 with 5 B frames between references and no
#              keyframe after the one at 0: decoded forward from it
#
# BENCH_ONLY=name,name,... times only those clips.
#
#   bash bench/thumbnailer_benchmark.sh [thumbnailer-binary] [rounds] [short-seconds] [long-seconds]
#
# BASELINE_THUMBNAILER=<another build's thumbnailer> adds that build to the
# alternation and prints thumbnailer/baseline: a change measured against the
# build before it in one run, where two runs apart differ by a tenth on a
# shared machine.
#
# BUNDLED_THUMBNAILER names a second thumbnailer binary, one built with
# -DATOMFIX_FFMPEG=bundled, timed in the same rounds with its own ratio.
#
# Every command runs on the same two cores (BENCH_CPUS, a taskset list, sets
# others; empty runs unpinned), as on a small machine. The commands run in
# alternation, each round starting with the next one, so a slow moment of the
# machine hits all of them alike. Prints the median wall time of each per clip
# and the
# ratios thumbnailer/ffmpegthumbnailer and thumbnailer/ffmpeg (below 1 means
# thumbnailer is faster), and the peak resident memory of each (the largest
# of its runs) with the ratio thumbnailer/ffmpegthumbnailer. The long clip shows whether the capture seeks: a
# decode from the start would grow with the clip's length.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
thumbnailer="${1:-$here/../build/bin/thumbnailer}"
rounds="${2:-11}"
short_seconds="${3:-40}"
long_seconds="${4:-720}"

cpus="${BENCH_CPUS-0,1}"
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

for tool in ffmpeg ffprobe ffmpegthumbnailer python3 ${cpus:+taskset}; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$thumbnailer" ] || { echo "no thumbnailer binary at $thumbnailer" >&2; exit 2; }

# BENCH_CLIPS names a folder that keeps the clips between runs (made when missing).
if [ -n "${BENCH_CLIPS:-}" ]; then
  work="$BENCH_CLIPS"
  mkdir -p "$work"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/thumbnailer-bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi

# Where a clip is made before it takes its name, so a kept folder never holds
# half a clip.
partial() { echo "${1%.*}.part.${1##*.}"; }

# make_clip file seconds size rate keyframe-interval preset bit-rate
make_clip() {
  [ -s "$1" ] && return
  echo "making $(basename "$1") (${2}s, $3) ..."
  ffmpeg -v error -nostdin -y \
    -f lavfi -i "testsrc2=size=$3:rate=$4" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -t "$2" -c:v libx264 -preset "$6" -b:v "$7" -g "$5" -sc_threshold 0 -pix_fmt yuv420p \
    -c:a aac -b:a 64k "$(partial "$1")"
  mv "$(partial "$1")" "$1"
}
# Keyframes every 10 s, as in ordinary downloads; a small bit rate keeps the
# long clip quick to make.
make_clip "$work/short.mp4" "$short_seconds" 640x360 25 250 ultrafast 400k
make_clip "$work/long.mp4" "$long_seconds" 640x360 25 250 ultrafast 400k
make_clip "$work/hd.mp4" "$short_seconds" 1280x720 30 250 veryfast 3M
make_clip "$work/near.mp4" "$short_seconds" 1280x720 30 50 veryfast 3M
make_clip "$work/4k.mp4" 20 3840x2160 30 60 ultrafast 12M
make_clip "$work/fhd.mp4" 60 1920x1080 30 60 veryfast 6M
[ -s "$work/hevc4k.mp4" ] || { echo "making hevc4k.mp4 (10s, 3840x2160 HEVC) ..."; ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=3840x2160:rate=30" -t 10 \
  -c:v libx265 -preset ultrafast -b:v 15M -x265-params log-level=error:keyint=250:min-keyint=250:scenecut=0 \
  -tag:v hvc1 -pix_fmt yuv420p "$(partial "$work/hevc4k.mp4")" && mv "$(partial "$work/hevc4k.mp4")" "$work/hevc4k.mp4"; }
[ -s "$work/vp9.webm" ] || { echo "making vp9.webm (30s, 1280x720 VP9) ..."; ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1280x720:rate=30" -t 30 \
  -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 2M -row-mt 1 "$(partial "$work/vp9.webm")" && mv "$(partial "$work/vp9.webm")" "$work/vp9.webm"; }

# Trimmed clips: sources with keyframes 8 s apart (or only at 0), cut.
make_trimmed() {  # make_trimmed source target [ffmpeg output options...]
  local source=$1 target=$2
  shift 2
  [ -s "$target" ] && return
  echo "making $(basename "$target") (5.3 s cut 3.1 s into $(basename "$source")) ..."
  ffmpeg -v error -nostdin -y -ss 3.1 -i "$source" -t 5.3 -c copy "$@" "$(partial "$target")"
  mv "$(partial "$target")" "$target"
}
make_clip "$work/trim-source.mp4" 16 1280x720 30 240 veryfast 3M
make_trimmed "$work/trim-source.mp4" "$work/trimmed.mov"
make_trimmed "$work/trim-source.mp4" "$work/trimrot.mov" -metadata:s:v:0 rotate=90
make_clip "$work/trim4k-source.mp4" 10 3840x2160 30 240 ultrafast 12M
make_trimmed "$work/trim4k-source.mp4" "$work/trim4k.mov"
[ -s "$work/trimhevc-source.mp4" ] || { echo "making trimhevc-source.mp4 (10s, 1920x1080 HEVC) ..."; ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1920x1080:rate=30" -t 10 \
  -c:v libx265 -preset ultrafast -b:v 6M -x265-params log-level=error:keyint=240:min-keyint=240:scenecut=0 \
  -tag:v hvc1 -pix_fmt yuv420p "$(partial "$work/trimhevc-source.mp4")" && mv "$(partial "$work/trimhevc-source.mp4")" "$work/trimhevc-source.mp4"; }
make_trimmed "$work/trimhevc-source.mp4" "$work/trimhevc.mov"
[ -s "$work/trimbframes-source.mp4" ] || { echo "making trimbframes-source.mp4 (10s, 1280x720, B frames) ..."; ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=1280x720:rate=30" -t 10 \
  -c:v libx264 -preset veryfast -b:v 3M -g 600 -sc_threshold 0 -x264-params bframes=5:b-pyramid=none -pix_fmt yuv420p \
  "$(partial "$work/trimbframes-source.mp4")" && mv "$(partial "$work/trimbframes-source.mp4")" "$work/trimbframes-source.mp4"; }
make_trimmed "$work/trimbframes-source.mp4" "$work/trimbframes.mov"

baseline="${BASELINE_THUMBNAILER:-}"
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no baseline thumbnailer binary at $baseline" >&2; exit 2; }

"${pin[@]}" python3 - "$work" "$thumbnailer" "$rounds" "$baseline" <<'EOF'
import os, statistics, subprocess, sys, time

work, thumbnailer, rounds, baseline = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
bundled = os.environ.get("BUNDLED_THUMBNAILER", "")
out = f"{work}/out.jpg"

def duration(clip):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                            "-of", "csv=p=0", clip], capture_output=True, text=True, check=True)
    return float(probe.stdout)

def commands(clip):
    moment = f"{duration(clip) / 10:.3f}"
    runs = {
        "thumbnailer": [thumbnailer, "-source", clip, "-target", out],
        "ffmpegthumbnailer": ["ffmpegthumbnailer", "-i", clip, "-o", out, "-s", "160"],
        "ffmpeg": ["ffmpeg", "-v", "error", "-nostdin", "-y", "-ss", moment, "-i", clip,
                   "-frames:v", "1", "-s", "160x120", out],
    }
    if baseline:
        runs["baseline"] = [baseline, "-source", clip, "-target", out]
    if bundled:
        runs["bundled"] = [bundled, "-source", clip, "-target", out]
    return runs

def timed(command):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"{command[0]} failed on {command}")
    return wall, usage.ru_maxrss

clips = ["short.mp4", "long.mp4", "hd.mp4", "near.mp4", "4k.mp4", "hevc4k.mp4", "fhd.mp4",
         "vp9.webm", "trimmed.mov", "trim4k.mov", "trimhevc.mov", "trimrot.mov", "trimbframes.mov"]
only = [name for name in os.environ.get("BENCH_ONLY", "").split(",") if name]
for file in clips:
    name = file.rsplit(".", 1)[0]
    if only and name not in only:
        continue
    clip = f"{work}/{file}"
    runs = commands(clip)
    for command in runs.values():  # warm the page cache and the loader
        timed(command)
    walls = {tool: [] for tool in runs}
    peaks = {tool: 0 for tool in runs}
    order = list(runs.items())
    for round_number in range(rounds):
        # Each round starts with the next command, so that none always runs
        # right after the same other one.
        shift = round_number % len(order)
        for tool, command in order[shift:] + order[:shift]:
            wall, peak = timed(command)
            walls[tool].append(wall)
            peaks[tool] = max(peaks[tool], peak)
    medians = {tool: statistics.median(times) for tool, times in walls.items()}
    print(f"{name} clip ({duration(clip):.0f} s), {rounds} rounds:")
    for tool, wall in medians.items():
        print(f"  {tool:18s} median {wall * 1000:8.1f} ms   peak {peaks[tool] / 1024:7.1f} MiB")
    print(f"  thumbnailer/ffmpegthumbnailer {medians['thumbnailer'] / medians['ffmpegthumbnailer']:.2f}"
          f"   memory {peaks['thumbnailer'] / peaks['ffmpegthumbnailer']:.2f}")
    print(f"  thumbnailer/ffmpeg            {medians['thumbnailer'] / medians['ffmpeg']:.2f}")
    if baseline:
        print(f"  thumbnailer/baseline          {medians['thumbnailer'] / medians['baseline']:.3f}"
              f"   memory {peaks['thumbnailer'] / peaks['baseline']:.3f}")
    if bundled:
        print(f"  bundled/ffmpegthumbnailer     {medians['bundled'] / medians['ffmpegthumbnailer']:.2f}"
              f"   memory {peaks['bundled'] / peaks['ffmpegthumbnailer']:.2f}")
EOF
