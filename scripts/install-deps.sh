#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the example and the
# Debian package (dpkg-dev, file: cpack's dependency list) need (strace: the
# end-to-end check of which files the thumbnailer opens; the desktop's
# thumbnail clients and what drives them: GNOME's factory through PyGObject
# with bubblewrap, tumblerd in a D-Bus session of its own; dosfstools and
# mtools: the stick mode's FAT32 image), and nothing when they are all
# present already (so a developer's machine is not touched and CI pays for
# apt only once).
set -euo pipefail

packages=(
  cmake g++ make pkg-config libgtest-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev libavfilter-dev
  libjpeg62-turbo-dev libpng-dev
  ffmpeg
  dpkg-dev file
  strace
  python3-gi gir1.2-gnomedesktop-4.0 bubblewrap tumbler dbus-daemon libglib2.0-bin
  dosfstools mtools
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq </dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
