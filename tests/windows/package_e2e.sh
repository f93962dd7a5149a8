#!/usr/bin/env bash
# The Windows zip under Wine: its file list, CR LF text files, register.cmd
# registering the unpacked framecapture.dll, thumbnailer.exe and atomfix.exe
# -reencode working from the unpacked folder, the GPL named, the unpacked thumbnail handler registering and working,
# and "register.cmd /u" removing the registration.
#   package_e2e.sh <zip> <Windows bin folder> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"

archive=$(readlink -f "$1")
windows_bin=$(readlink -f "$2")
wine_suite "$3" package "$windows_bin"
ok() { echo "ok: $*"; }

name=$(basename "$archive" .zip)
expected="$name/
$name/README.txt
$name/atomfix.exe
$name/framecapture.dll
$name/licenses/
$name/licenses/ffmpeg-5.1.9-0+deb12u1-COPYING.GPLv2.txt
$name/licenses/ffmpeg-5.1.9-0+deb12u1-COPYING.LGPLv2.1.txt
$name/licenses/ffmpeg-5.1.9-0+deb12u1-LICENSE.md.txt
$name/licenses/libjpeg-turbo-2.1.5-2-LICENSE.md.txt
$name/licenses/libjpeg-turbo-2.1.5-2-README.ijg.txt
$name/licenses/libpng-1.6.39-2+deb12u6-LICENSE.txt
$name/licenses/libpng-1.6.39-2+deb12u6-zlib-copyright.txt
$name/licenses/x264-0.164.3095+gitbaee400-3-COPYING.txt
$name/licenses/zimg-3.0.4+ds1-1-COPYING.txt
$name/pspencoder.dll
$name/register.cmd
$name/thumbnailer.exe
$name/thumbnailhandler.dll
$name/tqjpeg.dll
$name/tqpng.dll"
listed=$(unzip -Z1 "$archive" | sort)
# The licence names carry the library versions; compare them by kind.
strip_versions() { sed -E 's/(ffmpeg|libjpeg-turbo|libpng|x264|zimg)-[^-]+-[^-]+-/\1-/'; }
if [ "$(strip_versions <<<"$listed")" = "$(strip_versions <<<"$expected")" ]; then
  ok "the zip holds the programs, the DLLs, README.txt, register.cmd and the licences"
else
  fail "the zip's files:"; diff <(strip_versions <<<"$expected") <(strip_versions <<<"$listed") || true
fi
unzip -q "$archive" -d "$work"
folder=$work/$name
for text in README.txt register.cmd; do
  if [ "$(grep -c $'\r$' "$folder/$text")" -eq "$(wc -l <"$folder/$text")" ]; then
    ok "$text has CR LF line ends"
  else
    fail "$text has lines without CR LF"
  fi
done
# Only DLLs of Windows itself: no mingw, FFmpeg or libjpeg DLL to ship.
before=$failures
for module in "$folder"/*.exe "$folder"/*.dll; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
    grep -vE '^(advapi32|bcrypt|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|user32|winmm)\.dll$' || true)
  [ -z "$foreign" ] || fail "$(basename "$module") needs $(echo $foreign)"
done
[ "$failures" -ne "$before" ] || ok "the programs and DLLs need only Windows' own DLLs"

server_key='HKCR\CLSID\{C3012D00-38FA-4782-850B-8F6EECFAC2E5}\InprocServer32'
if (cd "$folder" && wine_run cmd /c register.cmd >"$work/register.txt" 2>&1) &&
  wine_run reg query "$server_key" 2>/dev/null | tr -d '\r' | grep -qiF "$(wine_path "$folder")\\framecapture.dll"; then
  ok "register.cmd registers the unpacked framecapture.dll"
else
  fail "register.cmd: $(tr -d '\r' <"$work/register.txt")"
fi
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -t 2 -c:v libx264 "$work/clip.mp4"
if (cd "$work" && wine_launch thumb.code "$(wine_path "$folder/thumbnailer.exe")" -source clip.mp4 -target thumb.jpg \
  >thumb.txt 2>&1) && [ "$(wine_exit_code "$work/thumb.code")" = 00000000 ] && [ -s "$work/thumb.jpg" ]; then
  ok "thumbnailer.exe from the unpacked folder writes a JPEG"
else
  fail "thumbnailer.exe from the unpacked folder: $(tr -d '\r' <"$work/thumb.txt")"
fi
# The encoding component is found beside atomfix.exe in the unpacked folder.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x480:rate=25" -f lavfi -i "sine=sample_rate=44100" \
  -t 1 -c:v libx264 -profile:v high -c:a aac "$work/high.mp4"
if (cd "$work" && wine_launch reencode.code "$(wine_path "$folder/atomfix.exe")" -source high.mp4 -target psp.mp4 \
  -reencode >reencode.txt 2>&1) && [ "$(wine_exit_code "$work/reencode.code")" = 00000000 ] &&
  tr -d '\r' <"$work/reencode.txt" | grep -q '^Output check: compatible with PSP'; then
  ok "atomfix.exe -reencode from the unpacked folder writes a file the PSP plays"
else
  fail "atomfix.exe -reencode from the unpacked folder: $(tr -d '\r' <"$work/reencode.txt" | tail -5)"
fi
# x264 makes the FFmpeg inside the DLLs GPL: the README says so and the
# licence's text is there.
if grep -q 'GNU General Public License' "$folder/README.txt" && grep -q 'enable-gpl' "$folder/README.txt" &&
  grep -q 'GNU GENERAL PUBLIC LICENSE' "$folder"/licenses/ffmpeg-*-COPYING.GPLv2.txt; then
  ok "README.txt and the licences say that the DLLs with FFmpeg and x264 are under the GPL"
else
  fail "README.txt or the licences do not name the GPL"
fi
# The unpacked thumbnail handler, registered with regsvr32 as the README
# says, is what COM creates for the shell.
handler=$(wine_path "$folder/thumbnailhandler.dll")
if wine_run regsvr32 /s "$handler" >/dev/null 2>&1 &&
  (cd "$work" && wine_run "$windows_bin/thumbnailprobe.exe" clip.mp4 128 handler.bmp | tr -d '\r' >handler.txt) &&
  grep -qx "bitmap 128 96 32 1" "$work/handler.txt" && wine_run regsvr32 /s /u "$handler" >/dev/null 2>&1; then
  ok "the unpacked thumbnailhandler.dll registers, gives a 128x96 thumbnail and unregisters"
else
  fail "the unpacked thumbnailhandler.dll: $(cat "$work/handler.txt" 2>/dev/null)"
fi
if (cd "$folder" && wine_run cmd /c register.cmd /u >"$work/unregister.txt" 2>&1) &&
  ! wine_run reg query "$server_key" >/dev/null 2>&1; then
  ok "register.cmd /u removes the registration"
else
  fail "register.cmd /u: $(tr -d '\r' <"$work/unregister.txt")"
fi

if [ "$failures" -ne 0 ]; then
  echo "Windows package under Wine: $failures failures"
  exit 1
fi
echo "Windows package under Wine: as expected"
