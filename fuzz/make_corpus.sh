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
build_fuzzers fuzz_seed_trees fuzz_seed_media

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

# The open of a source: one tiny clip of each container read, a picture, and
# the playlists, lists and indexes that must be refused.
mkdir -p "$seeds/media"
media() {  # name, then ffmpeg arguments before the output
  local name=$1; shift
  ffmpeg -hide_banner -loglevel error -y "${video[@]}" -t 0.3 "$@" "$seeds/media/$name" </dev/null
}
media clip.mp4 -c:v libx264 -preset ultrafast
media clip.mov -c:v mpeg4
media clip.mkv -c:v libx264 -preset ultrafast
media clip.webm -c:v libvpx
media clip.avi -c:v mpeg4
media clip.ts -c:v mpeg2video
media clip.flv -c:v flv
media clip.mpg -c:v mpeg1video -r 25
media clip.wmv -c:v wmv2
media clip.ogv -c:v libtheora
media clip.h264 -c:v libx264 -preset ultrafast
media clip.hevc -c:v libx265 -x265-params log-level=none
media picture.jpg -frames:v 1
media picture.png -frames:v 1
# Files of a few bytes that declare huge pictures or tables (the budget
# tests' rows that are small): a one-frame MP4 and a four-track one are given
# 30 million samples per track.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=size=16x16 -frames:v 1 -c:v mpeg4 "$seeds/one.mp4" </dev/null
ffmpeg -hide_banner -loglevel error -y -i "$seeds/one.mp4" -map 0:v -map 0:v -map 0:v -map 0:v -c copy \
  "$seeds/four.mp4" </dev/null
"$fuzz_build/bin/fuzz_seed_media" "$seeds/media" "$seeds/one.mp4" "$seeds/four.mp4"
printf '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nclip.ts\n#EXT-X-ENDLIST\n' >"$seeds/media/playlist.m3u8"
printf '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nself.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nself.m3u8\n' >"$seeds/media/master.m3u8"
printf '<?xml version="1.0"?>\n<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1S"><BaseURL>self.mpd</BaseURL><Period><AdaptationSet><Representation id="1" bandwidth="1" mimeType="video/mp4"><BaseURL>clip.mp4</BaseURL><SegmentBase/></Representation></AdaptationSet></Period></MPD>\n' >"$seeds/media/manifest.mpd"
printf 'ffconcat version 1.0\nfile clip.mp4\n' >"$seeds/media/list.ffconcat"
printf '# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\nid: en, index: 0\ntimestamp: 00:00:00:000, filepos: 000000000\n' >"$seeds/media/subtitles.idx"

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
  # Starts from the open's corpus (corpus_for), which it reads the same way.
  [ "$h" = stream_thumbnail ] && continue
  inputs=("$seeds/mp4")
  [ "$h" = command_line ] && inputs=("$seeds/command_line")
  [ "$h" = open_source ] && inputs=("$seeds/media")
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
