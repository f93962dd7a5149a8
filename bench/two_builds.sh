# Sourced by the scripts that compare what two builds of one program write:
#   . bench/two_builds.sh <program> <work-folder-prefix> "$@"
# checks that it was given two runnable binaries of <program> and that ffmpeg
# is there to make the clips, then sets old, new and a temporary work folder
# that is removed when the script exits.
compared_program="$1"
work_prefix="$2"
shift 2
[ $# -eq 2 ] || { echo "usage: $0 old-$compared_program new-$compared_program" >&2; exit 2; }
old="$1"
new="$2"
for binary in "$old" "$new"; do
  [ -x "$binary" ] || { echo "no $compared_program binary at $binary" >&2; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "needs ffmpeg" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/$work_prefix.XXXXXX")"
trap 'rm -rf "$work"' EXIT
