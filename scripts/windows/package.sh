#!/usr/bin/env bash
# Packs the Windows build into dist/<name>-<version>-win64.zip: the programs,
# the DLLs, README.txt, register.cmd and the licences of the libraries
# linked into the DLLs; text files with CR LF line ends.
#   package.sh <Windows build folder> <output folder> <third-party prefix>...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "$1")
output=$2
shift 2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=atomfix-thumbnailer-${version:?no project version in $build}-win64
staging=$build/package/$name
rm -rf "$build/package"
mkdir -p "$staging/licenses"
for file in atomfix.exe thumbnailer.exe tqjpeg.dll tqpng.dll framecapture.dll pspencoder.dll thumbnailhandler.dll; do
  cp "$build/bin/$file" "$staging/"
done
# The programs carry no debugging symbols a user needs.
x86_64-w64-mingw32-strip --strip-unneeded "$staging"/*.exe "$staging"/*.dll
to_crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
to_crlf "$root/packaging/windows/README.txt" "$staging/README.txt"
to_crlf "$root/packaging/windows/register.cmd" "$staging/register.cmd"
for prefix in "$@"; do
  library=$(basename "$prefix")
  for licence in "$prefix"/share/licenses/*; do
    to_crlf "$licence" "$staging/licenses/${library%-r*}-$(basename "$licence").txt"
  done
done

mkdir -p "$output"
archive=$(readlink -f "$output")/$name.zip
rm -f "$archive"
(cd "$build/package" && zip -q -r -X "$archive" "$name")
echo "$archive"
