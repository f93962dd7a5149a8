# Sourced by the tests that run the Windows build under Wine: a private,
# quiet Wine prefix that never asks for anything and needs no display.
#   wine_setup <prefix folder>     creates the prefix once (a few seconds)
#   wine_path <unix path>          the same file as Wine's Z: drive names it
#   wine_run <program> [args...]   runs a Windows program; stdin is /dev/null
#   wine_launch <code file> <program> [args...]
#                                  the same through exitcode.exe (beside the
#                                  programs, $WINE_LAUNCHER), which writes the
#                                  program's full 32-bit exit code in hex to
#                                  the code file; the program is a Wine path
#   wine_done                      stops the prefix's wine server
#   wine_suite <scratch folder> <name> <Windows bin folder>
#                                  a test script's start: $work, the empty
#                                  folder <scratch>/<name>; the shared prefix
#                                  <scratch>/wineprefix set up and stopped on
#                                  exit; $WINE_LAUNCHER from the bin folder;
#                                  $failures and fail <why>, which counts one

wine_setup() {
  WINE64=$(command -v wine64 || true)
  [ -n "$WINE64" ] || WINE64=/usr/lib/wine/wine64
  [ -x "$WINE64" ] || { echo "wine64 not found (apt-get install wine64)" >&2; return 1; }
  export WINEPREFIX=$1 WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko installer dialogs, no window of any kind.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINE64" wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "could not create the Wine prefix $WINEPREFIX" >&2; return 1; }
  fi
}

wine_path() {
  local path
  path=$(readlink -f "$1")
  printf 'Z:%s' "${path//\//\\}"
}

wine_run() { "$WINE64" "$@" </dev/null; }

wine_launch() {
  local code_file=$1
  shift
  rm -f "$code_file"
  wine_run "$WINE_LAUNCHER" "$code_file" "$@" || return 1
  [ -s "$code_file" ]
}

# The exit code that wine_launch wrote, 8 hex digits.
wine_exit_code() { tr -d '\r\n' <"$1"; }

wine_done() { wineserver -k 2>/dev/null || true; }

wine_suite() {
  mkdir -p "$1"
  rm -rf "${1:?}/$2"
  mkdir -p "$1/$2"
  work=$(readlink -f "$1/$2")
  wine_setup "$(dirname "$work")/wineprefix"
  trap wine_done EXIT
  export WINE_LAUNCHER=$3/exitcode.exe
  failures=0
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
