#!/usr/bin/env bash
# Peak memory of an atomfix verdict run (no target) on a large clip: the
# reader holds every atom but the media payload, so the figure should follow
# the size of 'moov', not the size of the file.
#
#   bash bench/verdict_memory.sh [atomfix-binary] [seconds]
#
# Makes the clip (at least 200 MB) in a temporary folder, removed at the end,
# and prints the clip size, the 'moov' size and the maximum resident set size
# reported by /usr/bin/time -v, for the media data before and after 'moov'.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/one_atomfix.sh" verdict-memory "${1:-}"
seconds="${2:-120}"

echo "making a ${seconds}s clip ..."
ffmpeg -v error -nostdin -y \
  -f lavfi -i "testsrc2=size=1280x720:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t "$seconds" -c:v libx264 -preset ultrafast -threads 4 -b:v 15M -maxrate 15M -bufsize 15M \
  -c:a aac "$work/late.mp4"
ffmpeg -v error -nostdin -y -i "$work/late.mp4" -c copy -movflags +faststart "$work/early.mp4"

moov_size() {
  python3 - "$1" <<'PY'
import os, struct, sys
path = sys.argv[1]
size = os.path.getsize(path)
with open(path, "rb") as f:
    position = 0
    while position + 8 <= size:
        f.seek(position)
        length, kind = struct.unpack(">I4s", f.read(8))
        if kind == b"moov":
            print(length)
            break
        position += length
PY
}

for layout in late early; do
  clip="$work/$layout.mp4"
  /usr/bin/time -v -o "$work/time.txt" "$atomfix" -source "$clip" > "$work/out.txt" || true
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  echo "$layout moov: clip $(stat -c %s "$clip") bytes," \
       "moov $(moov_size "$clip") bytes, peak RSS ${peak} kB, verdict: $(tail -n 1 "$work/out.txt")"
done
