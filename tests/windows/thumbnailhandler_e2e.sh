#!/usr/bin/env bash
# thumbnailhandler.dll under Wine, driven by thumbnailprobe.exe as the shell
# drives it: regsvr32 registers it for every user and, with /n /i:user, for
# this user alone; through COM (or the DLL's own class factory) and a stream
# on a clip it gives bitmaps whose longer side is the size asked, whose
# shape is the video's as shown, and whose pixels are the Linux
# thumbnailer's picture of the same clip; playlists, manifests, lists,
# patterns and self-references are refused within the time budget; and
# unregistering leaves the registry as it was, a handler it replaced put back.
#   thumbnailhandler_e2e.sh <Linux bin folder> <Windows bin folder> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"

linux_bin=$(readlink -f "$1")
windows_bin=$(readlink -f "$2")
wine_suite "$3" thumbnailhandler "$windows_bin"
probe=$windows_bin/thumbnailprobe.exe
handler=$(wine_path "$windows_bin/thumbnailhandler.dll")
handler_key='{E357FCCD-A995-4576-B01F-234630154E96}'
class_id='{60549C34-CDFD-48C5-B818-D348180CC0CA}'
foreign_id='{11111111-2222-3333-4444-555555555555}'
ok() { echo "ok: $*"; }

# ------------------------------------------------------------ clips
make_clip() { ffmpeg -nostdin -v error -y "$@"; }
pattern="testsrc2=size=320x240:rate=25:duration=4,gblur=sigma=2"
make_clip -f lavfi -i "$pattern" -c:v libx264 -pix_fmt yuv420p "$work/landscape.mp4"
make_clip -i "$work/landscape.mp4" -c copy -metadata:s:v rotate=90 "$work/portrait.mp4"
make_clip -f lavfi -i "$pattern" -vf setsar=16/9 -c:v mpeg4 "$work/anamorphic.mkv"
make_clip -f lavfi -i "$pattern" -c:v libvpx -b:v 300k "$work/video-only.webm"

# Runs the probe in the scratch folder; its lines in <name>.txt.
#   run_probe <name> <clip> <cx> [file|memory] [com|<dll>]
run_probe() {
  local name=$1 clip=$2 cx=$3
  shift 3
  (cd "$work" && wine_run "$probe" "$clip" "$cx" "$name.bmp" "$@" | tr -d '\r' >"$name.txt")
}
field() { sed -n "s/^$2 //p" "$work/$1.txt"; }

psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p' | tail -1
}

# The mean colour of a picture as "red green blue".
mean_colour() {
  ffmpeg -nostdin -v error -i "$1" -vf scale=1:1:flags=area -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}

# ------------------------------------------------------------ registry snapshots
# HKEY_CURRENT_USER\Software\Classes always exists on Windows; a fresh
# Wine prefix makes it only on first use.
wine_run reg add 'HKCU\Software\Classes' /f >/dev/null 2>&1
snapshot() {
  local scope
  for scope in HKLM HKCU; do
    rm -f "$work/$1-$scope.reg"
    wine_run reg export "$scope\\Software\\Classes" "$(wine_path "$work")\\$1-$scope.reg" /y >/dev/null 2>&1 ||
      fail "reg export $scope for $1"
  done
}
same_as() {
  cmp -s "$work/$1-HKLM.reg" "$work/$2-HKLM.reg" && cmp -s "$work/$1-HKCU.reg" "$work/$2-HKCU.reg"
}
# The default value of a key; empty when there is none.
entry() { { wine_run reg query "$1" /ve 2>/dev/null || true; } | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'; }

# The prefix is shared: nothing of an earlier run stays registered.
wine_run regsvr32 /s /u "$handler" >/dev/null 2>&1 || true
wine_run regsvr32 /s /u /n /i:user "$handler" >/dev/null 2>&1 || true
# Another program's handler for .avi, which the registration must give back.
wine_run reg add "HKLM\\Software\\Classes\\.avi\\ShellEx\\$handler_key" /ve /d "$foreign_id" /f >/dev/null
snapshot before

# ------------------------------------------------------------ every user
if wine_run regsvr32 /s "$handler" >/dev/null 2>&1; then
  server=$(entry "HKLM\\Software\\Classes\\CLSID\\$class_id\\InprocServer32")
  threading=$(wine_run reg query "HKLM\\Software\\Classes\\CLSID\\$class_id\\InprocServer32" /v ThreadingModel |
    tr -d '\r' | sed -n 's/^ *ThreadingModel *REG_SZ *//p')
  # The extensions the zip's README names, and no others: not pictures,
  # nor containers whose demuxer this build leaves out.
  listed=$(sed -n '/^Explorer, for files named/,/It is/p' "$here/../../packaging/windows/README.txt" | sed 's/It is.*//' |
    grep -o '\.[a-z0-9]*[0-9a-z]' | sort -u)
  missing=""
  for extension in $listed; do
    [ "$(entry "HKCR\\$extension\\ShellEx\\$handler_key")" = "$class_id" ] || missing+=" $extension"
  done
  extra=""
  for extension in .jpg .png .mpg .wmv .ogv .h264 .hevc .txt; do
    [ -z "$(entry "HKCR\\$extension\\ShellEx\\$handler_key")" ] || extra+=" $extension"
  done
  if [ "${server,,}" = "${handler,,}" ] && [ "$threading" = Apartment ] && [ "$(wc -w <<<"$listed")" -ge 12 ] &&
    [ -z "$missing$extra" ]; then
    ok "regsvr32 registers the handler's path, apartment threading and the README's $(wc -w <<<"$listed") extensions"
  else
    fail "registration: server '$server', threading '$threading', without it:$missing, with it:$extra"
  fi
else
  fail "regsvr32 did not register the handler"
fi

# ------------------------------------------------------------ thumbnails
# clip, size asked, the shape expected: the video as shown with its longer
# side the size asked.
while read -r clip cx width height; do
  name=${clip%.*}-$cx
  if ! run_probe "$name" "$clip" "$cx"; then
    fail "$name: the probe failed: $(cat "$work/$name.txt")"
    continue
  fi
  result=$(field "$name" result)
  bitmap=$(field "$name" bitmap)
  if [ "$result" != 00000000 ] || [ "$bitmap" != "$width $height 32 1" ]; then
    fail "$name: result $result, bitmap '$bitmap', expected '$width $height 32 1'"
    continue
  fi
  # The Linux thumbnailer's picture of the same clip at the same size.
  "$linux_bin/thumbnailer" -source "$work/$clip" -target "$work/$name-linux.jpg" -width "$width" -height "$height" \
    -maxsize 10000000 >/dev/null
  near=$(psnr "$work/$name.bmp" "$work/$name-linux.jpg")
  if awk -v near="$near" 'BEGIN { exit !(near >= 30) }'; then
    ok "$clip at $cx: a ${width}x$height bitmap in $(field "$name" milliseconds) ms, PSNR $near dB against Linux's"
  else
    fail "$clip at $cx: PSNR $near dB against the Linux thumbnail"
  fi
done <<'EOF'
landscape.mp4 256 256 192
landscape.mp4 96 96 72
portrait.mp4 256 192 256
anamorphic.mkv 256 256 108
video-only.webm 1024 1024 768
EOF

# A stream over the clip's bytes in memory, no file behind it: the same bitmap.
if run_probe in-memory landscape.mp4 256 memory && [ "$(field in-memory result)" = 00000000 ] &&
  cmp -s "$work/in-memory.bmp" "$work/landscape-256.bmp"; then
  ok "a stream in memory gives the same bitmap as a stream on the file"
else
  fail "memory stream: $(cat "$work/in-memory.txt")"
fi

if (cd "$work" && wine_run "$probe" contract landscape.mp4 | tr -d '\r' >contract.txt); then
  ok "the calls' contract: $(grep -c '^ok:' "$work/contract.txt") checks"
else
  fail "the calls' contract:"; grep -v '^ok:' "$work/contract.txt" || true
fi

# ------------------------------------------------------------ hostile sources
# Each case lays out its folder: the source the shell hands over and the
# private files beside it. The handler sees only the source's bytes; none
# of these is media (a picture named as a pattern is at most its own
# picture), and no private picture may come out.
hls() { printf '#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\n%s\n#EXT-X-ENDLIST\n' "$1"; }
dash() {
  printf '<?xml version="1.0" encoding="utf-8"?>\n<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT2S" minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">\n<Period><AdaptationSet mimeType="video/mp4"><Representation id="1" bandwidth="100000" codecs="avc1.64000d" width="160" height="120"><BaseURL>%s</BaseURL><SegmentBase/></Representation></AdaptationSet></Period></MPD>\n' "$1"
}
red_clip() { make_clip -f lavfi -i "color=c=red:size=160x120:rate=25:duration=2" -c:v libx264 -pix_fmt yuv420p "$1"; }
red_picture() { make_clip -f lavfi -i "color=c=red:size=160x120" -frames:v 1 "$1"; }
lay_out() {
  local folder=$work/hostile/$1
  mkdir -p "$folder"
  case $1 in
    HlsPlaylistNamingAPrivateVideo) red_clip "$folder/private.ts"; hls private.ts >"$folder/holiday.mp4" ;;
    HlsPlaylistNamingAPrivateMatroska) red_clip "$folder/private.mkv"; hls private.mkv >"$folder/holiday.mp4" ;;
    HlsPlaylistNamingAFileUrl) red_clip "$folder/private.ts"; hls "file:$(wine_path "$folder/private.ts")" >"$folder/holiday.mp4" ;;
    DashManifestNamingAPrivateVideo) red_clip "$folder/private.mp4"; dash private.mp4 >"$folder/holiday.mp4" ;;
    ConcatListNamingAPrivateVideo) red_clip "$folder/private.mp4"; printf 'ffconcat version 1.0\nfile private.mp4\n' >"$folder/holiday.mp4" ;;
    HlsMasterPlaylistListingItself)
      printf '#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nholiday.mp4\n#EXT-X-STREAM-INF:BANDWIDTH=200000\nholiday.mp4\n' \
        >"$folder/holiday.mp4" ;;
    DashManifestWhoseBaseUrlIsItself) dash holiday.mp4 >"$folder/holiday.mp4" ;;
    VobSubIndexNamingItsData)
      red_clip "$folder/private.ts" && mv "$folder/private.ts" "$folder/holiday.sub"
      printf '# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\nid: en, index: 0\ntimestamp: 00:00:00:000, filepos: 000000000\n' \
        >"$folder/holiday.mp4" ;;
    ImagePatternName)
      for i in 0 1 2 3 4; do red_picture "$folder/photo$i.jpg"; done
      red_picture "$folder/pattern.jpg"
      make_clip -f lavfi -i "color=c=blue:size=160x120" -frames:v 1 "$folder/blue.jpg"
      mv "$folder/blue.jpg" "$folder/photo%d.mp4" ;;
  esac
}
for case_name in HlsPlaylistNamingAPrivateVideo HlsPlaylistNamingAPrivateMatroska HlsPlaylistNamingAFileUrl \
  DashManifestNamingAPrivateVideo ConcatListNamingAPrivateVideo HlsMasterPlaylistListingItself \
  DashManifestWhoseBaseUrlIsItself VobSubIndexNamingItsData ImagePatternName; do
  lay_out "$case_name"
  source_name=holiday.mp4
  [ "$case_name" = ImagePatternName ] && source_name='photo%d.mp4'
  name=hostile-$case_name
  if ! run_probe "$name" "hostile/$case_name/$source_name" 256; then
    fail "$case_name: the probe failed: $(cat "$work/$name.txt")"
    continue
  fi
  result=$(field "$name" result)
  milliseconds=$(field "$name" milliseconds)
  [ "${milliseconds:-99999}" -lt 4000 ] || fail "$case_name: $milliseconds ms"
  if [ "$case_name" = ImagePatternName ] && [ "$result" = 00000000 ]; then
    # No name reaches the demuxer, so no pattern: at most the source's own
    # blue picture, never its red siblings.
    read -r red green blue < <(mean_colour "$work/$name.bmp")
    if [ "$blue" -gt 150 ] && [ "$red" -lt 90 ]; then
      ok "$case_name: the source's own picture, in $milliseconds ms"
    else
      fail "$case_name: colour $red $green $blue"
    fi
  elif [ "$result" = 80040301 ] && [ ! -e "$work/$name.bmp" ]; then
    ok "$case_name: not media, in $milliseconds ms"
  else
    fail "$case_name: result $result"
  fi
done

# ------------------------------------------------------------ unregistration
if wine_run regsvr32 /s /u "$handler" >/dev/null 2>&1; then
  snapshot after
  if same_as before after && [ "$(entry "HKCR\\.avi\\ShellEx\\$handler_key")" = "$foreign_id" ]; then
    ok "regsvr32 /u leaves the registry as it was, the .avi handler it replaced put back"
  else
    fail "regsvr32 /u changed the registry:"; diff "$work/before-HKLM.reg" "$work/after-HKLM.reg" | head -20 || true
    diff "$work/before-HKCU.reg" "$work/after-HKCU.reg" | head -20 || true
  fi
  run_probe unregistered landscape.mp4 256 || true
  grep -q "^cannot create the handler: 80040154" "$work/unregistered.txt" && ok "unregistered, COM finds no handler" ||
    fail "unregistered: $(cat "$work/unregistered.txt")"
else
  fail "regsvr32 /u failed"
fi

# ------------------------------------------------------------ this user only
if wine_run regsvr32 /s /n /i:user "$handler" >/dev/null 2>&1; then
  user_entry=$(entry "HKCU\\Software\\Classes\\.mkv\\ShellEx\\$handler_key")
  user_server=$(entry "HKCU\\Software\\Classes\\CLSID\\$class_id\\InprocServer32")
  machine_entry=$(entry "HKLM\\Software\\Classes\\.mkv\\ShellEx\\$handler_key")
  if [ "$user_entry" = "$class_id" ] && [ "${user_server,,}" = "${handler,,}" ] && [ -z "$machine_entry" ]; then
    ok "regsvr32 /n /i:user registers the handler in HKEY_CURRENT_USER only"
  else
    fail "per user: '$user_entry', server '$user_server', machine '$machine_entry'"
  fi
  # Wine's COM reads classes from the machine's key only; Windows puts the
  # user's first. The handler is created from the registered path here.
  if run_probe per-user landscape.mp4 256 file "$user_server" && [ "$(field per-user result)" = 00000000 ] &&
    cmp -s "$work/per-user.bmp" "$work/landscape-256.bmp"; then
    ok "the DLL the user's entry names gives the same bitmap"
  else
    fail "per user: $(cat "$work/per-user.txt")"
  fi
  if wine_run regsvr32 /s /u /n /i:user "$handler" >/dev/null 2>&1; then
    snapshot after-user
    same_as before after-user && ok "regsvr32 /u /n /i:user leaves the registry as it was" ||
      { fail "the user's unregistration changed the registry:"; diff "$work/before-HKCU.reg" "$work/after-user-HKCU.reg" | head -20 || true; }
  else
    fail "regsvr32 /u /n /i:user failed"
  fi
else
  fail "regsvr32 /n /i:user did not register the handler"
fi
wine_run reg delete "HKLM\\Software\\Classes\\.avi\\ShellEx\\$handler_key" /f >/dev/null 2>&1 || true

if [ "$failures" -ne 0 ]; then
  echo "thumbnail handler under Wine: $failures failures"
  exit 1
fi
echo "thumbnail handler under Wine: every run as expected"
