#!/usr/bin/env bash
# Builds the tools and runs them on a clip: the one given, or a built-in
# example made with ffmpeg. Shows the PSP verdict of the clip, rewrites it for
# the PSP, judges the result, and makes a thumbnail of it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DATOMFIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
bin="$build/bin"

out=${OUT_DIR:-out}
mkdir -p "$out"
clip=${1:-}
if [ -z "$clip" ]; then
  clip="$out/example.mp4"
  echo "== Making the built-in example clip $clip (10 s, 320x240, MPEG-4 video, AAC sound)"
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "testsrc2=size=320x240:rate=30000/1001" \
    -f lavfi -i "sine=frequency=440:sample_rate=24000" \
    -t 10 -c:v mpeg4 -q:v 5 -c:a aac -b:a 64k -ar 24000 -ac 2 "$clip"
fi
name=$(basename "${clip%.*}")

status() { "$@" </dev/null; echo "== exit status $?"; }
set +e
echo "== atomfix -source $clip"
status "$bin/atomfix" -source "$clip"
echo "== atomfix -source $clip -target $out/$name-psp.mp4"
status "$bin/atomfix" -source "$clip" -target "$out/$name-psp.mp4"
echo "== atomfix -source $out/$name-psp.mp4"
status "$bin/atomfix" -source "$out/$name-psp.mp4"
echo "== thumbnailer -source $out/$name-psp.mp4 -target $out/$name.jpg"
status "$bin/thumbnailer" -source "$out/$name-psp.mp4" -target "$out/$name.jpg"
ls -l "$out/$name-psp.mp4" "$out/$name.jpg" 2>/dev/null
