#!/usr/bin/env bash
# atomfix.exe under Wine against the Linux build, on the same clips: the same
# transcript (line ends aside: the Windows C runtime writes CR LF), a
# byte-identical rewritten file, and the full 32-bit result as exit code where
# Linux gives its 8-bit status.
#   atomfix_e2e.sh <Linux bin folder> <Windows bin folder> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"

linux_bin=$(readlink -f "$1")
windows_bin=$(readlink -f "$2")
wine_suite "$3" atomfix "$windows_bin"
atomfix_exe=$(wine_path "$windows_bin/atomfix.exe")

# ------------------------------------------------------------------ clips
make_clip() {
  local name=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=176x144:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 "$@" "$work/$name"
}
make_clip moov-last.mp4 -c:v libx264 -bf 0 -g 25 -c:a aac -b:a 64k
make_clip moov-first.mp4 -c:v libx264 -bf 0 -g 25 -c:a aac -b:a 64k -movflags +faststart
make_clip bframes.mp4 -c:v libx264 -bf 3 -g 50 -c:a aac -b:a 64k
make_clip quicktime.mov -c:v mpeg4 -q:v 5 -c:a aac -b:a 64k -f mov -fflags +bitexact -map_metadata -1
# The moov cut in half: the reader refuses it as malformed.
head -c "$(($(stat -c %s "$work/moov-first.mp4") / 40))" "$work/moov-first.mp4" >"$work/cut.mp4"
mkdir -p "$work/linux" "$work/windows"

# ------------------------------------------------------------------ runs
# run_both <name> <expected 32-bit result> <Linux status> <Linux args> -- <Windows args>
# Each side runs in its own copy of the clips, so the files the runs write
# can be compared; the transcripts and written files must be identical.
run_both() {
  local name=$1 expected=$2 status=$3
  shift 3
  local linux_args=() windows_args=()
  while [ "$1" != "--" ]; do linux_args+=("$1"); shift; done
  shift
  windows_args=("$@")

  local side before=$failures
  for side in linux windows; do
    rm -rf "$work/$side" && mkdir -p "$work/$side"
    cp "$work"/*.mp4 "$work"/*.mov "$work/$side/"
  done

  local linux_status=0
  (cd "$work/linux" && "$linux_bin/atomfix" "${linux_args[@]}" </dev/null >"../$name.linux.txt" 2>&1) ||
    linux_status=$?
  (cd "$work/windows" &&
    wine_launch "../$name.code" "$atomfix_exe" "${windows_args[@]}" >"../$name.windows.txt" 2>&1) ||
    { fail "$name: the launcher failed"; return; }
  local code
  code=$(wine_exit_code "$work/$name.code")

  [ "$linux_status" -eq "$status" ] || fail "$name: Linux exit status $linux_status, expected $status"
  [ "$code" = "$expected" ] || fail "$name: Windows exit code $code, expected $expected"
  if ! tr -d '\r' <"$work/$name.windows.txt" | cmp -s - "$work/$name.linux.txt"; then
    fail "$name: the transcripts differ"
    tr -d '\r' <"$work/$name.windows.txt" | diff "$work/$name.linux.txt" - | head -20 || true
  fi
  # Every file either side left behind, sources included, must be the same.
  if ! diff -r "$work/linux" "$work/windows" >/dev/null; then
    fail "$name: the files written differ"
    diff -rq "$work/linux" "$work/windows" || true
  fi
  [ -n "$(ls -A "$work/linux")" ] || fail "$name: no files left"
  [ "$failures" -ne "$before" ] || echo "ok: $name ($code)"
}

# Verdicts: the sources are not PSP files; their rewrites are.
for clip in moov-last.mp4 moov-first.mp4 bframes.mp4 quicktime.mov; do
  run_both "verdict-$clip" 00420065 1 -source "$clip" -- -source "$clip"
done
# Rewrites in both layouts, with B-frames, from QuickTime; then the verdict
# of a rewritten file. "/" starts option words on Windows as "-" does.
run_both rewrite-moov-last 00000000 0 -source moov-last.mp4 -target psp.mp4 -- /source moov-last.mp4 /target psp.mp4
run_both rewrite-moov-first 00000000 0 -source moov-first.mp4 -target psp.mp4 -- -source moov-first.mp4 -target psp.mp4
run_both rewrite-bframes 00000000 0 -source bframes.mp4 -target psp.mp4 -- --SOURCE bframes.mp4 /Target psp.mp4
run_both rewrite-quicktime 00000000 0 -source quicktime.mov -target psp.mp4 -width 176 -height 144 \
  -- -source quicktime.mov -target psp.mp4 -width 176 -height 144
run_both rewrite-options 00000000 0 -source bframes.mp4 -target "psp file.mp4" -frmrate 25 -frmscale 1 \
  -timescale 25000 -sampling 48000 -vkbit 300 -- -source bframes.mp4 -target "psp file.mp4" -frmrate 25 \
  -frmscale 1 -timescale 25000 -sampling 48000 -vkbit 300
cp "$work/linux/psp file.mp4" "$work/psp.mp4"
run_both verdict-rewritten 00420064 0 -source psp.mp4 -- -source psp.mp4
# A Windows path with a drive and backslashes names the same clip.
run_both absolute-path 00420065 1 -source "$work/linux/moov-last.mp4" -- -source "$(wine_path "$work")\\windows\\moov-last.mp4"

# Failures: every one prints why, writes nothing and returns its own code.
run_both no-arguments 80420064 2 -- 
run_both no-source 80420064 2 -target psp.mp4 -- -target psp.mp4
run_both missing-source 80070002 3 -source absent.mp4 -- -source absent.mp4
run_both malformed 80420065 5 -source cut.mp4 -- -source cut.mp4
run_both target-is-source 80070005 4 -source moov-last.mp4 -target ./moov-last.mp4 \
  -- -source moov-last.mp4 -target .\\moov-last.mp4
run_both target-folder-missing 80070005 4 -source moov-last.mp4 -target absent/psp.mp4 \
  -- -source moov-last.mp4 -target absent\\psp.mp4
run_both rewrite-malformed 80420065 5 -source cut.mp4 -target psp.mp4 -- -source cut.mp4 -target psp.mp4
# A device is no regular file, as source or as target ("NUL" on Windows).
run_both device-source 80070002 3 -source /dev/null -target psp.mp4 -- -source NUL -target psp.mp4
run_both device-target 80070005 4 -source moov-last.mp4 -target /dev/null -- -source moov-last.mp4 -target NUL
run_both zero-option 80420064 2 -source moov-last.mp4 -target psp.mp4 -frmrate 0 \
  -- -source moov-last.mp4 -target psp.mp4 -frmrate 0

# The short forms of a run: the same transcripts on both sides.
run_both version 00000000 0 -version -source moov-last.mp4 -- /VERSION /source moov-last.mp4
run_both brief-verdict 00420065 1 -brief -source moov-last.mp4 -- /brief /source moov-last.mp4
run_both brief-rewrite 00000000 0 -source bframes.mp4 -target psp.mp4 -brief -- -source bframes.mp4 -target psp.mp4 -Brief
# The usage names the platform's own prefixes and codes, so it differs
# from Linux's: "/?" gives it, with the 32-bit codes, and writes nothing.
rm -rf "$work/windows" && mkdir -p "$work/windows" && cp "$work/moov-last.mp4" "$work/windows/"
if (cd "$work/windows" && wine_launch ../help.code "$atomfix_exe" /? -source moov-last.mp4 -target psp.mp4 \
  >../help.txt 2>&1); then
  if [ "$(wine_exit_code "$work/help.code")" = 00000000 ] &&
    tr -d '\r' <"$work/help.txt" | head -1 | grep -q "^Usage: atomfix -source" &&
    tr -d '\r' <"$work/help.txt" | grep -q "^  0x80420064  invalid arguments" && [ ! -e "$work/windows/psp.mp4" ]; then
    echo "ok: help (00000000)"
  else
    fail "help: wrong code or usage, or a file written"; cat "$work/help.txt"
  fi
else
  fail "help: the launcher failed"
fi

# ------------------------------------------------------------------ stick
# The stick mode's table on both sides: the same transcript and the same
# videos byte for byte under the same names; the thumbnails come from each
# side's own FFmpeg build, so each is checked as a 160x120 JPEG within its
# budget rather than compared.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=24000" -t 1 -c:v mpeg4 -c:a aac "$work/stick-mpeg4.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=24000" -t 1 -c:v libx264 -profile:v baseline -pix_fmt yuv420p \
  -c:a aac "$work/stick-baseline.mp4"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=480x272:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 1 -c:v libx264 -profile:v main -level 3.0 -pix_fmt yuv420p \
  -c:a aac "$work/stick-main.mp4"
component=$(wine_path "$windows_bin/framecapture.dll")
wine_run regsvr32 /s "$component" >/dev/null 2>&1 || fail "stick: regsvr32 did not register the component"
stick_sources=(-source stick-mpeg4.mp4 -source stick-baseline.mp4 -source stick-main.mp4 -source "stick-*.mp4")
for side in linux windows; do rm -rf "$work/$side" && mkdir -p "$work/$side/stick" && cp "$work"/stick-*.mp4 "$work/$side/"; done
stick_status=0
(cd "$work/linux" && "$linux_bin/atomfix" "${stick_sources[@]}" -stick stick </dev/null >../stick.linux.txt 2>&1) ||
  stick_status=$?
(cd "$work/windows" && wine_launch ../stick.code "$atomfix_exe" "${stick_sources[@]}" -stick stick >../stick.windows.txt 2>&1) ||
  fail "stick: the launcher failed"
before=$failures
[ "$stick_status" -eq 0 ] || fail "stick: Linux exit status $stick_status"
[ "$(wine_exit_code "$work/stick.code")" = 00000000 ] || fail "stick: Windows exit code $(wine_exit_code "$work/stick.code")"
if ! tr -d '\r' <"$work/stick.windows.txt" | cmp -s - "$work/stick.linux.txt"; then
  fail "stick: the transcripts differ"
  tr -d '\r' <"$work/stick.windows.txt" | diff "$work/stick.linux.txt" - | head -20 || true
fi
listing() { (cd "$1" && find . -type f | sort); }
[ "$(listing "$work/linux/stick")" = "$(listing "$work/windows/stick")" ] || fail "stick: the names differ"
[ "$(listing "$work/linux/stick" | wc -l)" -eq 12 ] || fail "stick: not six videos with six thumbnails"
while read -r file; do
  case $file in
    *.MP4) cmp -s "$work/linux/stick/$file" "$work/windows/stick/$file" || fail "stick: $file differs" ;;
    *)
      for side in linux windows; do
        size=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 \
          "$work/$side/stick/$file")
        [ "$size" = "mjpeg,160,120" ] && [ "$(stat -c %s "$work/$side/stick/$file")" -le 8192 ] ||
          fail "stick: $side $file is $size"
      done ;;
  esac
done < <(listing "$work/linux/stick")
wine_run regsvr32 /s /u "$component" >/dev/null 2>&1 || true
[ "$failures" -ne "$before" ] || echo "ok: stick (six videos and thumbnails, the same names and videos)"

if [ "$failures" -ne 0 ]; then
  echo "atomfix under Wine: $failures failures"
  exit 1
fi
echo "atomfix under Wine: all runs match the Linux build"
