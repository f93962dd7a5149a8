#!/usr/bin/env bash
# Peak memory of atomfix judging and rewriting a file that holds a padding
# atom of almost 2 GiB, against the same runs on the clip without it. The
# reader keeps only the header of leaves nothing reads (the writer copies
# their content from the source), so the ratios should stay near 1 and the
# peaks far below 32 MiB.
#
#   bash bench/large_leaf_memory.sh [atomfix-binary]
#
# Works in a temporary folder, removed at the end. The padding is a sparse
# hole in the source; the rewritten target holds it for real (about 2 GB
# of disk for a moment).
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/one_atomfix.sh" large-leaf "${1:-}"

ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=24000" -t 10 -c:v libx264 -pix_fmt yuv420p \
  -c:a aac "$work/plain.mp4"

# The clip, then a 'free' atom that brings the file to 2,000,000,000 bytes
# (below the 2 GiB limit), its content a hole of the file system.
python3 - "$work/plain.mp4" "$work/padded.mp4" <<'PY'
import os, shutil, struct, sys
plain, padded = sys.argv[1], sys.argv[2]
shutil.copyfile(plain, padded)
total = 2_000_000_000
free = total - os.path.getsize(plain)
with open(padded, "ab") as f:
    f.write(struct.pack(">I4s", free, b"free"))
    f.truncate(total)
PY

peak_kb() {  # peak RSS in kB of one atomfix run; prints its last line to $work/last.txt
  /usr/bin/time -v -o "$work/time.txt" "$atomfix" "$@" > "$work/out.txt" || true
  tail -n 1 "$work/out.txt" > "$work/last.txt"
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

echo "source sizes: plain $(stat -c %s "$work/plain.mp4") bytes, padded $(stat -c %s "$work/padded.mp4") bytes"
for road in verdict rewrite; do
  declare -A peak=()
  for clip in plain padded; do
    if [ "$road" = verdict ]; then
      peak[$clip]=$(peak_kb -source "$work/$clip.mp4")
    else
      peak[$clip]=$(peak_kb -source "$work/$clip.mp4" -target "$work/$clip-psp.mp4")
      rm -f "$work/$clip-psp.mp4"
    fi
    echo "$road $clip: peak RSS ${peak[$clip]} kB, last line: $(cat "$work/last.txt")"
  done
  python3 -c "import sys; print('$road padded/plain peak ratio: %.2f' % (int(sys.argv[1]) / int(sys.argv[2])))" \
    "${peak[padded]}" "${peak[plain]}"
done
