#!/usr/bin/env bash
# Rebuilds the committed seed corpora: tiny clips made with ffmpeg, the atom
# trees of the tests' builder and a few command lines, plus whatever earlier
# runs found (folders holding one subfolder per harness, as long_run.sh
# leaves in build/fuzz/long-corpus), minimised with -merge=1 into
# fuzz/corpus/<harness>/.
#   usage: fuzz/make_corpus.sh [corpus folders with <harness>/ inside...]
set -euo pipefail
cd "$(dirname "$0")/.."

. fuzz/fuzz_build.sh
build_fuzzers fuzz_seed_trees

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
mkdir -p "$seeds/mp4" "$seeds/command_line"

clip() {  # name, then ffmpeg arguments before the output
  local name=$1; shift
  ffmpeg -hide_banner -loglevel error -y "$@" "$seeds/mp4/$name.mp4" </dev/null
}
video=(-f lavfi -i testsrc=size=64x48:rate=10)
sound=(-f lavfi -i sine=frequency=440:sample_rate=8000)
audio_codec=(-c:a aac -b:a 16k -ac 1)
clip mpeg4-aac "${video[@]}" "${sound[@]}" -t 0.2 -c:v mpeg4 "${audio_codec[@]}"
clip mpeg4-aac-faststart "${video[@]}" "${sound[@]}" -t 0.2 -c:v mpeg4 "${audio_codec[@]}" -movflags +faststart
clip h264-aac "${video[@]}" "${sound[@]}" -t 0.2 -c:v libx264 -preset ultrafast "${audio_codec[@]}"
clip video-only "${video[@]}" -t 0.2 -c:v mpeg4
clip sound-only "${sound[@]}" -t 0.2 "${audio_codec[@]}"
"$fuzz_build/bin/fuzz_seed_trees" "$seeds/mp4"

n=0
while IFS= read -r line; do
  printf '%s' "$line" >"$seeds/command_line/$((n++))"
done <<'LINES'
atomfix -source in.mp4
"/usr/bin/atomfix" -source "a b.mp4" -target out.mp4 -width 480 -height 272
atomfix --SOURCE in.mp4 -width -height 480 -vvbr 5 -asphori 65537 -aspvert 9
atomfix -source  in.mp4 -frmrate 25 -frmscale 1 -timescale 90000 -akbit 128 -sampling 48000
thumbnailer -source in.mp4 -target out.jpg -width 160 -height 120 -maxsize 8192 -quant 4
atomfix -config c -map m -source "x"y -interlace -avbr -channels 1 -vkbit -2147483649
LINES

for h in $(built_harnesses); do
  inputs=("$seeds/mp4")
  [ "$h" = command_line ] && inputs=("$seeds/command_line")
  for found in "$@"; do
    [ -d "$found/$h" ] && inputs+=("$found/$h")
  done
  mkdir -p "fuzz/corpus/$h"
  merged="$seeds/merged-$h"
  mkdir -p "$merged"
  "$fuzz_build/bin/fuzz_$h" -merge=1 -rss_limit_mb=2048 "$merged" "fuzz/corpus/$h" "${inputs[@]}" 2>/dev/null
  rm -rf "fuzz/corpus/$h"
  mv "$merged" "fuzz/corpus/$h"
  echo "$h: $(ls "fuzz/corpus/$h" | wc -l) files, $(du -sb "fuzz/corpus/$h" | cut -f1) bytes"
done
