#!/usr/bin/env bash
# thumbnailer.exe, tqjpeg.dll, tqpng.dll and framecapture.dll under Wine: the component
# registers and unregisters itself with regsvr32; registered, the thumbnailer
# finds it through the registry and COM alone and writes a JPEG within maxsize
# that matches FFmpeg's own frame; not registered, it fails cleanly with the
# capture-failed result and writes nothing. Exit codes are checked as the full
# 32-bit results.
#   thumbnailer_e2e.sh <Windows bin folder> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"

windows_bin=$(readlink -f "$1")
wine_suite "$2" thumbnailer "$windows_bin"
thumbnailer_exe=$(wine_path "$windows_bin/thumbnailer.exe")
component=$(wine_path "$windows_bin/framecapture.dll")
server_key='HKCR\CLSID\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}\InprocServer32'
ok() { echo "ok: $*"; }

# A clip whose frames all differ (a moving pattern and a frame counter):
# 4 s at 25 fps, so the frame taken, 10 % in, is the one at 0.4 s.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 4 -c:v libx264 -g 50 -c:a aac "$work/clip.mp4"
# FFmpeg's frames at 0.4 s and on either side, scaled as the component does.
for moment in 0.36 0.4 0.44; do
  ffmpeg -nostdin -v error -y -ss "$moment" -i "$work/clip.mp4" -frames:v 1 -vf scale=160:120:flags=bicubic \
    "$work/frame-$moment.png"
done

psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}

# thumb <name> <expected code> [arguments...]: runs in the scratch folder.
thumb() {
  local name=$1 expected=$2
  shift 2
  if ! (cd "$work" && wine_launch "$name.code" "$thumbnailer_exe" "$@" >"$name.txt" 2>&1); then
    fail "$name: the launcher failed"
    return 1
  fi
  local code
  code=$(wine_exit_code "$work/$name.code")
  if [ "$code" != "$expected" ]; then
    fail "$name: exit code $code, expected $expected"
    cat "$work/$name.txt"
    return 1
  fi
}

registered() { wine_run reg query "$server_key" >/dev/null 2>&1; }

# ------------------------------------------------------------ not registered
wine_run regsvr32 /s /u "$component" >/dev/null 2>&1 || true
if registered; then fail "the class is registered before regsvr32 ran"; fi
echo "old" >"$work/kept.jpg"
if thumb unregistered 80410065 -source clip.mp4 -target kept.jpg; then
  if grep -q "^Analyze failure: 80040154" "$work/unregistered.txt" && [ "$(cat "$work/kept.jpg")" = old ]; then
    ok "not registered: capture failed (class not registered), the old target kept"
  else
    fail "not registered: wrong line or target touched"; cat "$work/unregistered.txt"
  fi
fi

# ------------------------------------------------------------ registration
if wine_run regsvr32 /s "$component" >/dev/null 2>&1 && registered; then
  entries=$(wine_run reg query "$server_key" | tr -d '\r')
  if grep -qiF "(Default)    REG_SZ    $component" <<<"$entries" && grep -q "ThreadingModel    REG_SZ    Both" <<<"$entries"; then
    ok "regsvr32 registers the server's path and threading model"
  else
    fail "registration entries: $entries"
  fi
else
  fail "regsvr32 did not register the component"
fi

# ------------------------------------------------------------ thumbnails
if thumb default 00000000 -source clip.mp4 -target thumb.jpg; then
  size=$(stat -c %s "$work/thumb.jpg")
  # The frame itself, not a neighbour: clearly closer to it than to either.
  near=$(psnr "$work/thumb.jpg" "$work/frame-0.4.png")
  before=$(psnr "$work/thumb.jpg" "$work/frame-0.36.png")
  after=$(psnr "$work/thumb.jpg" "$work/frame-0.44.png")
  if [ "$size" -gt 0 ] && [ "$size" -le 16000 ] && awk -v near="$near" -v before="$before" -v after="$after" \
    'BEGIN { exit !(near >= 25 && near > before + 3 && near > after + 3) }'; then
    ok "default thumbnail: $size bytes, PSNR $near dB against FFmpeg's frame at 10 % ($before, $after beside it)"
  else
    fail "default thumbnail: $size bytes, PSNR $near dB at 10 %, $before and $after against the frames beside it"
  fi
  tr -d '\r' <"$work/default.txt" | grep -qx "Thumbnail save to 'thumb.jpg'" || fail "default: no save line"
fi
if thumb small 00000000 /source clip.mp4 /target small.jpg /width 320 /height 240 /maxsize 4000; then
  size=$(stat -c %s "$work/small.jpg")
  dimensions=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$work/small.jpg")
  if [ "$size" -gt 0 ] && [ "$size" -le 4000 ] && [ "$dimensions" = "320,240" ]; then
    ok "\"/\" options, 320x240 within 4000 bytes: $size bytes"
  else
    fail "small: $size bytes, $dimensions"
  fi
fi
if thumb too-small 80410066 -source clip.mp4 -target tiny.jpg -maxsize 100; then
  [ -f "$work/tiny.jpg" ] && [ ! -s "$work/tiny.jpg" ] && ok "no JPEG within 100 bytes: an empty target, 0x80410066" ||
    fail "too small: the target is not an empty file"
fi
if thumb missing 80410065 -source absent.mp4 -target absent.jpg; then
  grep -q "^Analyze failure: 80070002" "$work/missing.txt" && [ ! -e "$work/absent.jpg" ] &&
    ok "a missing source: capture failed, no JPEG" || fail "missing source: wrong line or a JPEG"
fi
# As a desktop asks: the longest side 128, the clip's 4:3 shape kept, a PNG
# through tqpng.dll, FFmpeg's frame at that size.
if thumb boxed 00000000 -source clip.mp4 -target boxed.PNG -size 128; then
  picture=$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 \
    "$work/boxed.PNG")
  ffmpeg -nostdin -v error -y -ss 0.4 -i "$work/clip.mp4" -frames:v 1 -vf scale=128:96:flags=bicubic \
    "$work/frame-128.png"
  near=$(psnr "$work/boxed.PNG" "$work/frame-128.png")
  if [ "$picture" = "png,128,96,rgb24" ] && awk -v near="$near" 'BEGIN { exit !(near >= 25) }'; then
    ok "-size 128: a 128x96 RGB PNG, PSNR $near dB against FFmpeg's frame"
  else
    fail "-size 128: '$picture', PSNR $near dB"
  fi
fi
thumb no-source 80410064 -target x.jpg && ok "no source: 0x80410064"
if tr -d '\r' <"$work/no-source.txt" | grep -qx "Try 'thumbnailer -help'."; then
  ok "no source: the pointer to -help"
else
  fail "no source: no pointer to -help"; cat "$work/no-source.txt"
fi
# "/?" is the Windows spelling of -help; the usage gives the 32-bit codes.
if thumb help 00000000 /? -source clip.mp4 -target help.jpg; then
  if tr -d '\r' <"$work/help.txt" | head -1 | grep -q "^Usage: thumbnailer -source" &&
    tr -d '\r' <"$work/help.txt" | grep -q "^  0x80410064  invalid argument" && [ ! -e "$work/help.jpg" ]; then
    ok "/?: the usage with the result codes, nothing written"
  else
    fail "/?: wrong usage or a JPEG written"; cat "$work/help.txt"
  fi
fi
# The versions the registered component and the codec DLL report.
if thumb version 00000000 /version; then
  version_text=$(tr -d '\r' <"$work/version.txt")
  if grep -q "^framecapture " <<<"$version_text" && grep -q "^libavcodec [0-9]*\.[0-9]*\.[0-9]*$" <<<"$version_text" &&
    grep -q "^tqjpeg " <<<"$version_text" && grep -q "^libjpeg-turbo [0-9.]* (built with)$" <<<"$version_text"; then
    ok "/version: the component's FFmpeg and the codec's libjpeg-turbo"
  else
    fail "/version: $version_text"
  fi
fi
# A name outside ASCII reaches the program in the ANSI code page and the
# component in UTF-8.
cp "$work/clip.mp4" "$work/clip-été.mp4"
if thumb accented 00000000 -source clip-été.mp4 -target accented.jpg; then
  [ -s "$work/accented.jpg" ] && ok "a source named clip-été.mp4" || fail "accented name: no JPEG"
fi
# Without the codec beside it the thumbnailer finds none: an empty target.
mkdir -p "$work/alone"
cp "$windows_bin/thumbnailer.exe" "$work/alone/"
if (cd "$work" && wine_launch alone.code "$(wine_path "$work/alone/thumbnailer.exe")" -source clip.mp4 -target alone.jpg \
  >alone.txt 2>&1); then
  code=$(wine_exit_code "$work/alone.code")
  [ "$code" = 80410066 ] && [ -f "$work/alone.jpg" ] && [ ! -s "$work/alone.jpg" ] &&
    ok "no tqjpeg.dll to be found: an empty target, 0x80410066" || fail "no codec: exit code $code"
else
  fail "no codec: the launcher failed"
fi

# ------------------------------------------------------------ unregistration
if wine_run regsvr32 /s /u "$component" >/dev/null 2>&1 && ! registered; then
  ok "regsvr32 /u removes the class"
  thumb unregistered-again 80410065 -source clip.mp4 -target again.jpg && [ ! -e "$work/again.jpg" ] &&
    ok "unregistered again: capture failed, no JPEG"
else
  fail "regsvr32 /u left the class registered"
fi

if [ "$failures" -ne 0 ]; then
  echo "thumbnailer under Wine: $failures failures"
  exit 1
fi
echo "thumbnailer under Wine: every run as expected"
