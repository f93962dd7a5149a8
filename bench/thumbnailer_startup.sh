#!/usr/bin/env bash
# How much of a thumbnailer run on a small clip is start-up, and how much of
# that is the dynamic loader mapping the system FFmpeg's shared objects that
# the frame-capture component links. In one run, in alternation, each timed
# as a whole process (median wall time of the rounds):
#   run       thumbnailer -source clip -target out.jpg (160x120, a 2 s clip)
#   bare      thumbnailer with no option: the process and its "invalid
#             argument" line, no module loaded
#   load-now  a small program that only loads the two modules as the platform
#             layer does (dlopen RTLD_NOW | RTLD_LOCAL) and exits
#   load-lazy the same with RTLD_LAZY, to show what binding every symbol of
#             every object up front costs
#   ffmpeg    ffmpeg -i clip -frames:v 1 -s 160x120 out.jpg, the peer, which
#             links the same libraries and more
# Prints the median wall and processor times, the number of objects the
# component brings in, and the shares load-now/run and run/ffmpeg.
#
#   bash bench/thumbnailer_startup.sh [folder of thumbnailer and its modules] [rounds]
#
# The default folder is the Debian package's build (build/deb/bin, which
# scripts/build-deb.sh makes): release flags, the system FFmpeg.
#
# Measured (Debian 12, FFmpeg 5.1, 15 cores under a load of about 65, 41
# rounds; the processor times are the steadier figures here):
#                  wall      cpu
#   run         90.9 ms  51.9 ms
#   bare         4.7 ms   1.8 ms
#   load-now    58.9 ms  41.1 ms    137 objects
#   load-lazy   48.5 ms  38.2 ms
#   ffmpeg     270.4 ms 127.7 ms
# Loading the two modules is 0.79 of a run's processor time (0.65 of its wall
# time); binding lazily would save about 3 ms of it. A run costs 0.41 of an
# ffmpeg frame grab's processor time.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:-$here/../build/deb/bin}"
rounds="${2:-41}"

for tool in ffmpeg cc python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
for file in thumbnailer libframecapture.so libtqjpeg.so; do
  [ -f "$bin/$file" ] || { echo "no $file in $bin (bash scripts/build-deb.sh makes it)" >&2; exit 2; }
done
bin="$(cd "$bin" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/thumbnailer-startup.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cat >"$work/load.c" <<'EOF'
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const int mode = (argc > 1 && strcmp(argv[1], "lazy") == 0 ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL;
  for (int i = 2; i < argc; ++i) {
    if (dlopen(argv[i], mode) == NULL) {
      fprintf(stderr, "%s\n", dlerror());
      return 1;
    }
  }
  return 0;
}
EOF
cc -O2 -o "$work/load" "$work/load.c" -ldl

ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/clip.mp4"

objects=$(LD_DEBUG=files "$work/load" now "$bin/libframecapture.so" "$bin/libtqjpeg.so" 2>&1 |
  grep -c "calling init:" || true)

python3 - "$work" "$bin" "$rounds" "$objects" <<'PY'
import os, statistics, subprocess, sys, time

work, bin_folder, rounds, objects = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
clip, out = f"{work}/clip.mp4", f"{work}/out.jpg"
modules = [f"{bin_folder}/libframecapture.so", f"{bin_folder}/libtqjpeg.so"]
environment = {k: v for k, v in os.environ.items() if k not in ("TORVANE_REGISTRY", "LD_LIBRARY_PATH")}
commands = {
    "run": ([f"{bin_folder}/thumbnailer", "-source", clip, "-target", out], 0),
    "bare": ([f"{bin_folder}/thumbnailer"], 2),
    "load-now": ([f"{work}/load", "now"] + modules, 0),
    "load-lazy": ([f"{work}/load", "lazy"] + modules, 0),
    "ffmpeg": (["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", clip, "-frames:v", "1",
                "-s", "160x120", out], 0),
}

# Wall time and the child's processor time (user + system), which a busy
# machine inflates less.
def timed(command, status):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=environment)
    _, wait_status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(wait_status)
    if child.returncode != status:
        sys.exit(f"{command[0]} exited {child.returncode}, not {status}")
    return elapsed, usage.ru_utime + usage.ru_stime

for command, status in commands.values():  # warm the page cache and the loader
    timed(command, status)
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
for _ in range(rounds):
    for name, (command, status) in commands.items():
        elapsed, processor = timed(command, status)
        wall[name].append(elapsed)
        cpu[name].append(processor)
wall = {name: statistics.median(values) * 1000 for name, values in wall.items()}
cpu = {name: statistics.median(values) * 1000 for name, values in cpu.items()}

print(f"rounds: {rounds}; objects loaded with the two modules: {objects}")
print(f"  {'':10s} {'wall':>8s} {'cpu':>8s}")
for name in commands:
    print(f"  {name:10s} {wall[name]:5.1f} ms {cpu[name]:5.1f} ms")
for figures, label in ((wall, "wall"), (cpu, "cpu")):
    print(f"{label}: load-now/run {figures['load-now'] / figures['run']:.2f}, "
          f"load-lazy/run {figures['load-lazy'] / figures['run']:.2f}, "
          f"run/ffmpeg {figures['run'] / figures['ffmpeg']:.2f}")
PY
