#!/usr/bin/env bash
# Thumbnails a clip of each container that people keep video in with two
# thumbnailer builds and compares the JPEGs byte for byte: a change to how
# the source is opened or its demuxer chosen must not change the picture.
#
#   bash bench/compare_thumbnails.sh old-thumbnailer new-thumbnailer
#
# The clips (made with ffmpeg in a temporary folder, removed at the end) show
# a moving pattern, so another frame would give other bytes. Prints one line
# per clip and exits 1 when any JPEG differs or either build fails on a clip.
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/two_builds.sh" thumbnailer compare-thumbnails "$@"

# file | ffmpeg options after the input
clips=(
  "clip.mp4|-c:v libx264 -pix_fmt yuv420p -g 50"
  "clip.mov|-c:v mpeg4 -q:v 3"
  "clip.3gp|-c:v h263 -s 176x144"
  "clip.mkv|-c:v libx264 -pix_fmt yuv420p"
  "clip.webm|-c:v libvpx -b:v 1M"
  "clip.avi|-c:v mpeg4 -q:v 3"
  "clip.ts|-c:v mpeg2video -q:v 3"
  "clip.flv|-c:v flv -q:v 3"
  "clip.mpg|-c:v mpeg2video -q:v 3 -f vob"
  "clip.wmv|-c:v wmv2 -q:v 3"
  "clip.ogv|-c:v libtheora -q:v 7"
  "clip.h264|-c:v libx264 -pix_fmt yuv420p"
  "clip.hevc|-c:v libx265 -pix_fmt yuv420p -x265-params log-level=none"
)

status=0
for entry in "${clips[@]}"; do
  file="${entry%%|*}"
  options="${entry#*|}"
  # shellcheck disable=SC2086
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=352x288:rate=25:duration=8" $options "$work/$file"
  if ! "$old" -source "$work/$file" -target "$work/old-$file.jpg" >/dev/null ||
     ! "$new" -source "$work/$file" -target "$work/new-$file.jpg" >/dev/null; then
    echo "$file: a build failed"
    status=1
  elif cmp -s "$work/old-$file.jpg" "$work/new-$file.jpg"; then
    echo "$file: same JPEG ($(stat -c %s "$work/new-$file.jpg") bytes)"
  else
    echo "$file: the JPEGs differ"
    status=1
  fi
done
exit $status
