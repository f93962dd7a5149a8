#!/usr/bin/env bash
# Time per thumbnail request through the desktop's real clients, ours against
# ffmpegthumbnailer's, in one run: GNOME's thumbnail factory (each request
# runs the thumbnailer in bubblewrap) and tumblerd (over D-Bus), each with
# only one thumbnailer entry in its data folders and a private cache. The
# requests: a landscape clip with sound, a turned phone clip and a clip
# without sound (10 s, 1280x720, H.264), at 128 and 512 pixels, a fresh copy
# of each clip per round so that no cache answers; rounds of the two
# thumbnailers alternate. Prints the mean seconds per request of each
# thumbnailer and client, and the ratio ours / ffmpegthumbnailer's.
#
#   bash bench/desktop_clients_benchmark.sh [package.deb] [rounds]
#
# The package (default: the one in dist/, else scripts/build-deb.sh builds
# one) is laid over /usr in a mount namespace of its own, as
# scripts/check-deb.sh does; with the package installed, its /usr is used as
# it is. Needs root for that namespace.
#
# Measured (Debian 12, gnome-desktop 43, tumbler 4.18, ffmpegthumbnailer
# 2.2.2, system FFmpeg 5.1; 15 cores under a load of about 22 from other
# builds; 10 rounds of 6 requests per client and thumbnailer):
#   client     ours  ffmpegthumbnailer  ratio
#   gnome    0.0908             0.1937   0.47
#   tumbler  0.1042             0.2126   0.49
# Run alone, one request of ours at 512 px takes about 58 ms, 40 of them
# loading the component's FFmpeg libraries (136 shared objects).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root_dir=$here/..
package=${1:-}
rounds=${2:-5}
bash "$root_dir/scripts/install-deps.sh" ffmpegthumbnailer >&2
if [ -z "$package" ]; then
  package=$(ls "$root_dir"/dist/atomfix-thumbnailer_*.deb 2>/dev/null | tail -n 1 || true)
  [ -n "$package" ] || package=$root_dir/$(bash "$root_dir/scripts/build-deb.sh" | tail -n 1)
fi
package=$(realpath "$package")

scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/desktop-bench.XXXXXX")")
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$package" "$scratch/root"
ours=/usr/share/thumbnailers/atomfix-thumbnailer.thumbnailer
theirs=/usr/share/thumbnailers/ffmpegthumbnailer.thumbnailer

make_clip() { ffmpeg -nostdin -v error -y "$@"; }
make_clip -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" -f lavfi -i "sine=duration=10" \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$scratch/landscape.mp4"
make_clip -i "$scratch/landscape.mp4" -c copy -metadata:s:v rotate=90 "$scratch/portrait.mp4"
make_clip -i "$scratch/landscape.mp4" -an -c copy "$scratch/video-only.mkv"

# One round of one thumbnailer's entry through both clients; the seconds of
# its requests go to $scratch/times.<entry name>.
bench_round() {
  local entry=$1 round=$2
  local clips=$scratch/clips-$(basename "$entry" .thumbnailer)-$round
  mkdir -p "$clips"
  local cases=()
  for clip in landscape.mp4 portrait.mp4 video-only.mkv; do
    cp "$scratch/$clip" "$clips/"
    local mime=video/mp4
    [ "$clip" != video-only.mkv ] || mime=video/x-matroska
    cases+=("$clips/$clip:$mime:128:-1:-1" "$clips/$clip:$mime:512:-1:-1")
  done
  # check-clients.sh's own clips are not what is timed here: only the
  # requests of these cases, through the same private set-up.
  BENCH_TIMES=$scratch/times.$(basename "$entry" .thumbnailer) BENCH_CASES="${cases[*]}" \
    bash "$root_dir/tests/desktop/check-clients.sh" "$entry" >"$scratch/round.log" 2>&1 ||
    { cat "$scratch/round.log" >&2; return 1; }
}

run_rounds() {
  for round in $(seq "$rounds"); do
    bench_round "$ours" "$round"
    bench_round "$theirs" "$round"
  done
}
export -f bench_round run_rounds
export scratch rounds ours theirs root_dir

if dpkg-query -W -f='${Status}' atomfix-thumbnailer 2>/dev/null | grep -q "install ok installed"; then
  run_rounds
else
  unshare -m --propagation private bash -c \
    'mount -t overlay overlay -o "lowerdir=$scratch/root/usr:/usr" /usr && run_rounds'
fi

# mean <client> <entry name>: the mean seconds of that client's requests.
mean() {
  awk -v client="$1" '$1 == client { for (i = 2; i <= NF; i++) { sum += $i; n++ } }
    END { if (n) printf "%.4f", sum / n; else printf "nan" }' "$scratch/times.$2"
}
echo "seconds per request (mean of $rounds rounds x 6 requests):"
printf '%-8s %10s %18s %7s\n' client ours ffmpegthumbnailer ratio
for client in gnome tumbler; do
  a=$(mean "$client" atomfix-thumbnailer)
  b=$(mean "$client" ffmpegthumbnailer)
  printf '%-8s %10s %18s %7s\n' "$client" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
done
