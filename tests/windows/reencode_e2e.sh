#!/usr/bin/env bash
# atomfix.exe -reencode under Wine (through pspencoder.dll beside it) against
# the Linux build, on clips the PSP cannot play: each side's output, read by
# ffprobe, is H.264 Main level 3.0 480x272 with AAC-LC 48 kHz stereo, atomfix
# judges it compatible, and the two outputs agree in those properties, in
# their frame counts and durations and in their pictures (PSNR; not in
# bytes: the encoders' threads may decide differently). A source that is not media leaves the old target.
#   reencode_e2e.sh <Linux bin folder> <Windows bin folder> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"

linux_bin=$(readlink -f "$1")
windows_bin=$(readlink -f "$2")
wine_suite "$3" reencode "$windows_bin"
atomfix_exe=$(wine_path "$windows_bin/atomfix.exe")

# ------------------------------------------------------------------ clips
# 640x480 H.264 High (too big, too high a profile) with 48 kHz stereo AAC,
# which plays and is copied; VP9 with Opus in WebM and 4:3 MPEG-2 with MP2 in
# TS, where both streams are re-encoded.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x480:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 -c:v libx264 -profile:v high -pix_fmt yuv420p \
  -c:a aac -ac 2 "$work/high.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 -c:v libvpx-vp9 -deadline realtime -b:v 300k \
  -c:a libopus "$work/vp9.webm"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 -c:v mpeg2video -c:a mp2 "$work/mpeg2.ts"
# 10-bit H.264 marked PQ/BT.2020 (tone-mapped through zscale and zimg) and
# H.264 shown turned a quarter (transposed), with AAC.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 -c:v libx264 -pix_fmt yuv420p10le \
  -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -c:a aac -ac 2 "$work/pq.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 -c:v libx264 -profile:v high -c:a aac -ac 2 \
  "$work/upright.mp4"
ffmpeg -nostdin -v error -y -i "$work/upright.mp4" -c copy -metadata:s:v rotate=90 "$work/turned.mp4"
rm "$work/upright.mp4"
printf 'not a video at all\n' >"$work/text.mp4"

# The properties compared: codec, profile, level and size of the video,
# codec, profile, rate and channels of the sound, each stream's frame count
# and its duration to a tenth of a second.
properties() {
  ffprobe -v error -count_frames -show_entries \
    stream=codec_type,codec_name,profile,level,width,height,sample_rate,channels,nb_read_frames,duration \
    -of compact=nokey=0 "$1" | tr -d '\r' |
    sed -E 's/duration=([0-9]+\.[0-9])[0-9]*/duration=\1/'
}

# reencode <name> <source>: both sides re-encode it to psp.mp4, then judge it.
reencode() {
  local name=$1 source=$2 side before=$failures
  for side in linux windows; do
    rm -rf "$work/$side" && mkdir -p "$work/$side"
    cp "$work/$source" "$work/$side/"
  done
  local linux_status=0
  (cd "$work/linux" &&
    "$linux_bin/atomfix" -source "$source" -target psp.mp4 -reencode </dev/null >"../$name.linux.txt" 2>&1) ||
    linux_status=$?
  (cd "$work/windows" && wine_launch "../$name.code" "$atomfix_exe" -source "$source" -target psp.mp4 \
    -reencode >"../$name.windows.txt" 2>&1) || { fail "$name: the launcher failed"; return; }
  local code
  code=$(wine_exit_code "$work/$name.code")
  [ "$linux_status" -eq 0 ] || fail "$name: Linux exit status $linux_status: $(cat "$work/$name.linux.txt")"
  [ "$code" = 00000000 ] || fail "$name: Windows exit code $code: $(tr -d '\r' <"$work/$name.windows.txt")"
  [ "$failures" -eq "$before" ] || return 0

  for side in linux windows; do
    tr -d '\r' <"$work/$name.$side.txt" | grep -qx 'Output check: compatible with PSP, plays on system software 3.30' ||
      fail "$name: $side's output check does not say it plays"
    tr -d '\r' <"$work/$name.$side.txt" | grep -q '^Video stream: re-encoded from .* to H.264 Main level 3.0 480x272' ||
      fail "$name: $side's video is not re-encoded to H.264 Main 480x272"
    properties "$work/$side/psp.mp4" >"$work/$name.$side.properties"
    grep -q '^stream|codec_name=h264|profile=Main|codec_type=video|width=480|height=272|.*level=30|' \
      "$work/$name.$side.properties" || fail "$name: $side's video: $(head -1 "$work/$name.$side.properties")"
    grep -q '^stream|codec_name=aac|profile=LC|codec_type=audio|sample_rate=48000|channels=2|' \
      "$work/$name.$side.properties" || fail "$name: $side's sound: $(tail -1 "$work/$name.$side.properties")"
    local verdict=0
    (cd "$work/$side" && "$linux_bin/atomfix" -brief -source psp.mp4 </dev/null >/dev/null 2>&1) || verdict=$?
    [ "$verdict" -eq 0 ] || fail "$name: the Linux atomfix finds $side's output incompatible (status $verdict)"
    # Nothing beside the target: the hidden intermediate files are gone.
    [ "$(ls -A "$work/$side" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$source" psp.mp4 | sort | tr '\n' ' ')" ] ||
      fail "$name: $side left $(ls -A "$work/$side" | tr '\n' ' ')"
  done
  cmp -s "$work/$name.linux.properties" "$work/$name.windows.properties" ||
    { fail "$name: the outputs differ"; diff "$work/$name.linux.properties" "$work/$name.windows.properties" || true; }
  # The same filters ran on both sides (bars, turn, tone mapping): the
  # pictures agree within what two runs of the encoder may differ by.
  local psnr
  psnr=$(ffmpeg -nostdin -i "$work/linux/psp.mp4" -i "$work/windows/psp.mp4" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')
  case "$psnr" in
    inf) ;;
    [0-9]*) awk -v p="$psnr" 'BEGIN { exit !(p >= 35) }' || fail "$name: the pictures differ (PSNR $psnr dB)" ;;
    *) fail "$name: the pictures could not be compared" ;;
  esac
  if ! tr -d '\r' <"$work/$name.windows.txt" | grep -E '^(Video|Sound) stream|^Output check' |
    cmp -s - <(grep -E '^(Video|Sound) stream|^Output check' "$work/$name.linux.txt"); then
    fail "$name: the stream and check lines differ"
  fi
  [ "$failures" -ne "$before" ] || echo "ok: $name (pictures' PSNR $psnr dB)"
}

reencode high-profile high.mp4
reencode vp9-opus vp9.webm
reencode mpeg2-ts mpeg2.ts
reencode wide-colour pq.mp4
reencode turned turned.mp4

# A source that is not media: refused, the old target kept, nothing left.
rm -rf "$work/windows" && mkdir -p "$work/windows"
cp "$work/text.mp4" "$work/windows/"
printf 'old target\n' >"$work/windows/psp.mp4"
(cd "$work/windows" && wine_launch "../text.code" "$atomfix_exe" -source text.mp4 -target psp.mp4 -reencode \
  >"../text.windows.txt" 2>&1) || fail "not-media: the launcher failed"
if [ "$(wine_exit_code "$work/text.code")" != 00000000 ] && [ "$(cat "$work/windows/psp.mp4")" = "old target" ] &&
  [ "$(ls -A "$work/windows" | sort | tr '\n' ' ')" = "psp.mp4 text.mp4 " ]; then
  echo "ok: not-media ($(wine_exit_code "$work/text.code"))"
else
  fail "not-media: code $(wine_exit_code "$work/text.code"), files $(ls -A "$work/windows" | tr '\n' ' ')"
fi

if [ "$failures" -ne 0 ]; then
  echo "atomfix -reencode under Wine: $failures failures"
  exit 1
fi
echo "atomfix -reencode under Wine: as expected"
