#!/usr/bin/env bash
# Rewrites a set of clips with two atomfix binaries and compares the outputs
# byte for byte: a change to how the samples are copied must not change a
# single byte of what is written.
#
#   bash bench/compare_outputs.sh old-atomfix new-atomfix
#
# The clips (made with ffmpeg in a temporary folder, removed at the end)
# cover small and large samples, sound before and after the picture, moov
# before and after mdat, B-frames, chunk pairs side by side and drifting
# apart. Prints one line per
# clip and exits 1 when any output differs or either binary fails.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/two_builds.sh" atomfix compare-outputs "$@"

# name | video input | sound input | seconds | further ffmpeg options
clips=(
  "tiny-24k|testsrc=size=64x64:rate=25|sine=frequency=440:sample_rate=24000|900|-c:a aac -b:a 32k"
  "tiny-48k-faststart|testsrc=size=64x64:rate=30|sine=frequency=440:sample_rate=48000|600|-c:a aac -movflags +faststart"
  "qcif-bframes|testsrc2=size=176x144:rate=25|sine=frequency=440:sample_rate=44100|120|-c:a aac -bf 2 -g 12"
  "vga|testsrc2=size=640x480:rate=30000/1001|sine=frequency=440:sample_rate=48000|60|-c:a aac -b:a 128k"
  "hd-lossless|testsrc2=size=1280x720:rate=30000/1001|sine=frequency=440:sample_rate=48000|10|-c:a aac -qp 0"
  # Runs of picture longer than 1 MiB are cut into several chunks, sound
  # runs are not: the chunk pairs drift apart in the file.
  "hd-drifting-pairs|testsrc2=size=1920x1080:rate=60|sine=frequency=440:sample_rate=8000|10|-c:a aac -qp 0"
)

status=0
for clip in "${clips[@]}"; do
  IFS='|' read -r name video sound seconds extra <<<"$clip"
  source="$work/$name.mp4"
  # shellcheck disable=SC2086  # the further options are words
  ffmpeg -v error -nostdin -y -f lavfi -i "$video" -f lavfi -i "$sound" -t "$seconds" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p $extra "$source"
  for binary in old new; do
    rm -f "$work/$binary.mp4"
    if ! "${!binary}" -source "$source" -target "$work/$binary.mp4" >"$work/$binary.log"; then
      echo "$name: the $binary binary failed: $(tail -1 "$work/$binary.log")"
      status=1
      continue 2
    fi
  done
  if cmp -s "$work/old.mp4" "$work/new.mp4"; then
    echo "$name: $(stat -c %s "$source") bytes, outputs identical"
  else
    echo "$name: outputs DIFFER"
    status=1
  fi
done
exit $status
