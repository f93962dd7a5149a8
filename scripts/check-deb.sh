#!/usr/bin/env bash
# Checks the Debian package, built by scripts/build-deb.sh (or the one given):
#   - its files, their modes and owners (dpkg-deb -c), exactly;
#   - its control data: the FFmpeg and libjpeg-turbo library packages among
#     the dependencies, the registry file a configuration file, and apt's
#     consent to install it here (a simulation, which needs no root);
#   - no lintian error or warning (when lintian is there);
#   - the manual pages format without a warning (when groff is there);
#   - both tools, run from the package unpacked into a scratch root with no
#     setting at all: the registry file and the modules are found inside the
#     root (the registry's module path is moved into the root first, as a
#     chroot would see it), the atomfix verdict and rewrite and a thumbnail
#     on a clip made with ffmpeg; a PNG thumbnail whose run writes nothing
#     but its target and opens no socket;
#   - the desktop's thumbnail clients (GNOME's factory, tumblerd) making
#     thumbnails with the package's tool and its thumbnailer entry
#     (tests/desktop/check-clients.sh): on the installed package where it is
#     installed, else with the package's /usr laid over the system's in a
#     mount namespace of the check's own (which shows no /etc/torvane, so
#     the tool must find its component under /usr), where one can be made.
# With ATOMFIX_TEST_DEB_INSTALL=1 (CI sets it on its throwaway machine; it
# needs root) it also installs the package with apt-get, runs the installed
# tools and removes the package again. It never touches an installed copy.
#
#   bash scripts/check-deb.sh [package.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

package=${1:-}
if [ -z "$package" ]; then
  package=$(bash scripts/build-deb.sh | tail -n 1)
fi
package=$(realpath "$package")
name=atomfix-thumbnailer
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
modules=usr/lib/$triplet/$name

# Resolved, since the programs see their own paths resolved.
scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/check-deb.XXXXXX")")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# --- Files: everything but the folders, with mode and owner.
cat >"$scratch/expected-files" <<EOF
-rw-r--r-- root/root ./etc/torvane/registry.reg
-rw-r--r-- root/root ./$modules/libframecapture.so
-rw-r--r-- root/root ./$modules/libpspencoder.so
-rw-r--r-- root/root ./$modules/libtqjpeg.so
-rw-r--r-- root/root ./$modules/libtqpng.so
-rw-r--r-- root/root ./$modules/registry.reg
-rw-r--r-- root/root ./usr/share/doc/$name/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/$name/copyright
-rw-r--r-- root/root ./usr/share/man/man1/atomfix.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/thumbnailer.1.gz
-rw-r--r-- root/root ./usr/share/thumbnailers/$name.thumbnailer
-rwxr-xr-x root/root ./usr/bin/atomfix
-rwxr-xr-x root/root ./usr/bin/thumbnailer
EOF
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$scratch/files"
if diff <(sort "$scratch/expected-files") "$scratch/files"; then
  pass "file list"
else
  fail "file list differs from the expected one (< expected, > package)"
fi

# --- Control data.
depends=$(dpkg-deb -f "$package" Depends)
for library in libavformat libavcodec libswscale libavutil libavfilter libjpeg62-turbo libpng16- libc6 libstdc++6; do
  if grep -Eq "(^|, )${library//+/\\+}[0-9]* \(>= [^)]+\)(,|$)" <<<"$depends"; then
    pass "depends on $library"
  else
    fail "no versioned dependency on a $library package: $depends"
  fi
done
if grep -q -- "-dev" <<<"$depends"; then fail "depends on a development package: $depends"; fi
if [ "$(dpkg-deb --ctrl-tarfile "$package" | tar -xO ./conffiles)" = "/etc/torvane/registry.reg" ]; then
  pass "the registry file is a configuration file"
else
  fail "conffiles does not name exactly /etc/torvane/registry.reg"
fi
if simulation=$(apt-get install -s "$package" </dev/null 2>&1) &&
   grep -Eq "^Inst $name |$name is already the newest version" <<<"$simulation"; then
  pass "apt-get would install it"
else
  fail "apt-get refuses the package:"$'\n'"$simulation"
fi

if command -v lintian >/dev/null; then
  if report=$(lintian --fail-on error,warning "$package" 2>&1); then
    pass "lintian finds no error or warning"
  else
    fail "lintian:"$'\n'"$report"
  fi
else
  echo "skipped: lintian is not installed"
fi

# --- Unpacked into a scratch root.
root=$scratch/root
dpkg-deb -x "$package" "$root"
for page in atomfix thumbnailer; do
  if ! command -v groff >/dev/null; then
    echo "skipped: groff is not installed, the manual pages are not formatted"
    break
  fi
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
  if [ -z "$warnings" ]; then pass "$page(1) formats without warnings"; else fail "$page(1): $warnings"; fi
done

registry=$root/etc/torvane/registry.reg
server="/$modules/libframecapture.so"
if grep -qF "@=\"$server\"" "$registry" && [ -f "$root$server" ]; then
  pass "the registry names the packaged component $server"
else
  fail "the registry does not name $server:"$'\n'"$(cat "$registry")"
fi
if cmp -s "$registry" "$root/$modules/registry.reg"; then
  pass "the registry's copy beside the modules is the same"
else
  fail "$root/$modules/registry.reg differs from $registry"
fi
sed -i "s#@=\"$server\"#@=\"$root$server\"#" "$registry"

clip=$scratch/clip.mp4
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac "$clip"

# Runs one tool with no setting that could point it elsewhere; its output in
# $scratch/out, its status echoed.
run_tool() {
  local status=0
  (cd "$scratch" && env -u TORVANE_REGISTRY -u LD_LIBRARY_PATH "$@" </dev/null >"$scratch/out" 2>"$scratch/err") ||
    status=$?
  echo "$status"
}
last_line() { tail -n 1 "$scratch/out"; }

# expect <what> <status> <last line> <command...>
expect() {
  local what=$1 status=$2 line=$3
  shift 3
  local got
  got=$(run_tool "$@")
  if [ "$got" = "$status" ] && [ "$(last_line)" = "$line" ]; then
    pass "$what"
  else
    fail "$what: status $got, last line '$(last_line)' (wanted $status, '$line')"$'\n'"$(cat "$scratch/err")"
  fi
}

check_tools() {
  local bin=$1 where=$2
  rm -f "$scratch/psp.mp4" "$scratch/thumb.jpg"
  expect "$where atomfix judges the clip" 1 "This file is incompatible with PSP." \
    "$bin/atomfix" -source "$clip"
  expect "$where atomfix rewrites it" 0 "Flush result is 0" \
    "$bin/atomfix" -source "$clip" -target "$scratch/psp.mp4"
  expect "$where atomfix judges the rewrite" 0 "This file is compatible with PSP." \
    "$bin/atomfix" -source "$scratch/psp.mp4"
  expect "$where thumbnailer makes a thumbnail" 0 "Thumbnail save to '$scratch/thumb.jpg'" \
    "$bin/thumbnailer" -source "$clip" -target "$scratch/thumb.jpg"
  local size
  size=$(stat -c %s "$scratch/thumb.jpg" 2>/dev/null || echo 0)
  local picture
  picture=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height \
    -of csv=p=0 "$scratch/thumb.jpg" 2>/dev/null || true)
  if [ "$size" -gt 0 ] && [ "$size" -le 16000 ] && [ "$picture" = "mjpeg,160,120" ]; then
    pass "$where thumbnail: a 160x120 JPEG of $size bytes"
  else
    fail "$where thumbnail: $size bytes, ffprobe '$picture'"
  fi
}

# A thumbnail as the desktop asks for it: a PNG, and the run writes nothing
# but its target (or the hidden file renamed over it) and opens no socket.
check_desktop_run() {
  local bin=$1 where=$2
  local folder=$scratch/desktop-run
  rm -rf "$folder" && mkdir -p "$folder"
  local status
  status=$(run_tool strace -f -qq -o "$scratch/trace" \
    -e trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,socket,connect \
    "$bin/thumbnailer" -source "$clip" -target "$folder/thumb.png" -size 128)
  local picture
  picture=$(ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 \
    "$folder/thumb.png" 2>/dev/null || true)
  if [ "$status" = 0 ] && [ "$picture" = "png,128,96,rgb24" ]; then
    pass "$where -size 128 gives a 128x96 RGB PNG"
  else
    fail "$where -size 128: status $status, ffprobe '$picture'"
  fi
  if grep -Eq '^[0-9]+ +(socket|connect)\(' "$scratch/trace"; then
    fail "$where the thumbnailer opened a socket:"$'\n'"$(grep -E '(socket|connect)\(' "$scratch/trace")"
  else
    pass "$where the thumbnailer opens no socket"
  fi
  # Every call that creates, writes, renames or removes, on any path but
  # the target and its hidden sibling.
  local others
  others=$(grep -E '(O_WRONLY|O_RDWR|O_CREAT|creat\(|rename|unlink|mkdir)' "$scratch/trace" |
    grep -vE "\"$folder/(thumb\.png|\.thumb\.png\.[0-9]+-[0-9]+\.new)\"" | grep -v ' = -1 ' || true)
  if ! grep -Eq "\"$folder/[^\"]*\", [A-Z_|]*O_CREAT" "$scratch/trace"; then
    fail "$where the trace shows no creation of the target: it is not what the check reads"
  elif [ -z "$others" ]; then
    pass "$where the thumbnailer writes nothing but its target"
  else
    fail "$where the thumbnailer writes elsewhere:"$'\n'"$others"
  fi
}

# The real desktop clients with the tool and entry that /usr shows.
check_desktop_clients() {
  local where=$1
  shift
  if "$@" bash tests/desktop/check-clients.sh "/usr/share/thumbnailers/$name.thumbnailer"; then
    pass "$where the desktop's thumbnail clients make every thumbnail"
  else
    fail "$where the desktop's thumbnail clients"
  fi
}

check_tools "$root/usr/bin" "scratch root:"
check_desktop_run "$root/usr/bin" "scratch root:"

# The modules must come from the root, not from an installed copy or a build.
run_tool env LD_DEBUG=files "$root/usr/bin/thumbnailer" -source "$clip" -target "$scratch/thumb.jpg" >/dev/null
for module in libtqjpeg.so libframecapture.so; do
  # Only an object that was loaded has its initialisers called.
  loaded=$(grep -o "calling init: [^ ]*$module\$" "$scratch/err" | sort -u)
  if [ "$loaded" = "calling init: $root/$modules/$module" ]; then
    pass "scratch root: $module loaded from the root"
  else
    fail "scratch root: $module loaded as '$loaded', not from $root/$modules"
  fi
done

# The encoding component too, on a source that must be re-encoded (the
# clip's H.264 is High profile; for 3.00 it becomes 320x240 at 23.976 fps).
run_tool env LD_DEBUG=files "$root/usr/bin/atomfix" -source "$clip" -target "$scratch/reencoded.mp4" \
  -reencode -firmware 3.00 -brief >/dev/null
loaded=$(grep -o "calling init: [^ ]*libpspencoder.so\$" "$scratch/err" | sort -u)
if [ "$loaded" = "calling init: $root/$modules/libpspencoder.so" ] &&
  grep -q "^Output check: compatible with PSP" "$scratch/out"; then
  pass "scratch root: atomfix -reencode loads libpspencoder.so from the root"
else
  fail "scratch root: libpspencoder.so loaded as '$loaded', not from $root/$modules: $(tail -3 "$scratch/out")"
fi

# --- Installed for real, only where asked (a throwaway machine, as root).
# Elsewhere the desktop clients see the package's /usr laid over the
# system's, in a mount namespace that ends with the check.
if [ "${ATOMFIX_TEST_DEB_INSTALL:-0}" != 1 ]; then
  if unshare -m --propagation private true 2>/dev/null; then
    check_desktop_clients "package's /usr overlaid:" unshare -m --propagation private \
      bash -c 'mount -t overlay overlay -o "lowerdir=$0/usr:/usr" /usr && exec "$@"' "$root"
  else
    echo "skipped: the desktop's thumbnail clients: no mount namespace here to lay the package over /usr"
  fi
fi
if [ "${ATOMFIX_TEST_DEB_INSTALL:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    fail "ATOMFIX_TEST_DEB_INSTALL=1 needs root"
  elif dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "installed"; then
    fail "$name is installed already; the installed copy is left alone and not tested"
  else
    export DEBIAN_FRONTEND=noninteractive
    if apt-get install -y -qq --no-install-recommends "$package" </dev/null >"$scratch/apt" 2>&1; then
      pass "apt-get installs it"
      check_tools /usr/bin "installed:"
      check_desktop_run /usr/bin "installed:"
      check_desktop_clients "installed:" env
      if [ -f /etc/torvane/registry.reg ] && [ -f "/$modules/libtqjpeg.so" ]; then
        pass "installed: /etc/torvane/registry.reg and /$modules"
      else
        fail "installed: the registry file or the modules are missing"
      fi
    else
      fail "apt-get install failed:"$'\n'"$(cat "$scratch/apt")"
    fi
    apt-get purge -y -qq "$name" </dev/null >"$scratch/apt" 2>&1 || fail "apt-get purge failed"
    if [ -e /usr/bin/atomfix ] || [ -e /usr/bin/thumbnailer ] || [ -e /etc/torvane/registry.reg ] ||
       [ -e "/$modules" ]; then
      fail "files left behind after apt-get purge"
    else
      pass "apt-get purge removes it whole"
    fi
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "The package check failed: $failures failure(s)." >&2
  exit 1
fi
echo "The package $(basename "$package") passed every check."
