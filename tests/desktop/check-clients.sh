#!/usr/bin/env bash
# The real desktop thumbnail clients of Debian make thumbnails with the
# installed thumbnailer and its installed entry, each into a private
# freedesktop cache: GNOME's thumbnail factory (gnome-desktop through
# PyGObject; it runs the thumbnailer in bubblewrap, which needs user
# namespaces) and tumblerd (over D-Bus, in a session of its own). For a
# landscape clip with sound, a turned phone clip and a clip without sound, at
# 128 and 512 pixels, and a fail entry for a broken file.
#
#   bash tests/desktop/check-clients.sh <installed .thumbnailer entry>
#
# The tool must be the one on PATH that the entry names. Prints ok:/FAIL:
# lines; exits 1 when any check failed. With BENCH_TIMES=<file> the seconds
# of each request are appended to that file, one line per client
# (bench/desktop_clients_benchmark.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
entry=$(realpath "$1")
python=/usr/bin/python3  # the system's, which has PyGObject

scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/desktop-clients.XXXXXX")")
trap '[ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- The clips (BENCH_CASES, cases separated by spaces, replaces them).
make_cases() {
  clips=$scratch/clips
  mkdir -p "$clips"
  make_clip() { ffmpeg -nostdin -v error -y "$@"; }
  make_clip -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=3" -f lavfi -i "sine=duration=3" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$clips/landscape.mp4"
  make_clip -i "$clips/landscape.mp4" -c copy -metadata:s:v rotate=90 "$clips/portrait.mp4"
  make_clip -f lavfi -i "testsrc2=size=640x480:rate=25:duration=3" -c:v libx264 -pix_fmt yuv420p \
    "$clips/video-only.mkv"
  head -c 65536 /dev/urandom >"$clips/broken.mp4"
  cases=(
    "$clips/landscape.mp4:video/mp4:128:128:72" "$clips/landscape.mp4:video/mp4:512:512:288"
    "$clips/portrait.mp4:video/mp4:128:72:128" "$clips/portrait.mp4:video/mp4:512:288:512"
    "$clips/video-only.mkv:video/x-matroska:128:128:96" "$clips/video-only.mkv:video/x-matroska:512:512:384"
    "$clips/broken.mp4:video/mp4:128:0:0"
  )
}
if [ -n "${BENCH_CASES:-}" ]; then
  read -r -a cases <<<"$BENCH_CASES"
else
  make_cases
fi

# A home, cache and configuration of the client's own; the data folders hold
# only the entry under test (no other video thumbnailer competes) and the
# MIME database and the settings schemas.
private_environment() {
  local home=$scratch/$1
  mkdir -p "$home/share/thumbnailers" "$home/config/tumbler" "$home/config-dirs" "$home/cache"
  ln -s "$entry" "$home/share/thumbnailers/"
  ln -s /usr/share/mime "$home/share/mime"
  ln -s /usr/share/glib-2.0 "$home/share/glib-2.0"
  # tumbler's own video plugins stand down: only the entry makes thumbnails.
  printf '[GstThumbnailer]\nDisabled=true\n\n[FfmpegThumbnailer]\nDisabled=true\n' \
    >"$home/config/tumbler/tumbler.rc"
  echo "HOME=$home XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config XDG_CONFIG_DIRS=$home/config-dirs" \
    "XDG_DATA_HOME=$home/data XDG_DATA_DIRS=$home/share"
}

run_client() {
  local client=$1
  shift
  local status=0
  "$@" "$python" "$here/thumbnail_clients.py" "$client" --time "${cases[@]}" >"$scratch/$client.out" 2>&1 ||
    status=$?
  # The thumbnailer's own lines pass through the clients' output: only the verdicts are shown.
  grep -E "^$client (ok|FAIL):" "$scratch/$client.out" || true
  if [ -n "${BENCH_TIMES:-}" ]; then
    sed -n "s/^seconds per request: /$client /p" "$scratch/$client.out" >>"$BENCH_TIMES"
  fi
  [ "$status" -eq 0 ] || fail "$client: $status request(s) went wrong:"$'\n'"$(tail -n 20 "$scratch/$client.out")"
}

# --- GNOME's thumbnail factory.
if bwrap --unshare-all --die-with-parent --ro-bind / / true 2>/dev/null; then
  # shellcheck disable=SC2046 # the words of the private environment
  run_client gnome env $(private_environment gnome)
else
  echo "skipped: GNOME's thumbnail factory: bubblewrap cannot make user namespaces here"
fi

# --- tumblerd, in a D-Bus session of its own.
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n 1)
[ -x "$tumblerd" ] || { fail "tumblerd is not installed"; tumblerd=/bin/false; }
# shellcheck disable=SC2046
run_client tumbler env $(private_environment tumbler) dbus-run-session -- bash -c '
  "$0" >"$HOME/tumblerd.log" 2>&1 & daemon=$!
  for _ in $(seq 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.thumbnails.Thumbnailer1 2>/dev/null |
      grep -q true && break
    sleep 0.1
  done
  "$@"; status=$?
  kill "$daemon"; exit $status' "$tumblerd"

[ "$failures" -eq 0 ] || exit 1
