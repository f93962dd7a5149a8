# Sourced by the scripts that measure one atomfix binary:
#   . bench/one_atomfix.sh <work-folder-prefix> [atomfix-binary]
# sets atomfix (the binary given, by default the build tree's), checks that
# it is runnable and that ffmpeg, /usr/bin/time and python3 are there, then
# sets a temporary work folder that is removed when the script exits.
work_prefix="$1"
atomfix="${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../build/bin/atomfix}"

for tool in ffmpeg /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x "$atomfix" ] || { echo "no atomfix binary at $atomfix" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/$work_prefix.XXXXXX")"
trap 'rm -rf "$work"' EXIT
