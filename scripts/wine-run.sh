#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private prefix:
#   wine-run.sh --dir DIR PROGRAM.exe [ARGS...]
# (the Windows presets' CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs the
# tests through it). The prefix is made on first use (wine-prefix.sh). A
# detached, persistent wineserver is started first: otherwise the first
# program's server and helpers inherit our standard output, and whoever reads
# it to its end (ctest) waits for them. Standard input is /dev/null, Wine's
# own messages are off.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=
if [ "${1:-}" = "--dir" ]; then
  dir=$2
  shift 2
fi
dir=${dir:-${VPDIAG_WINE_DIR:?wine-run.sh: --dir DIR or VPDIAG_WINE_DIR}}
[ $# -ge 1 ] || { echo "usage: wine-run.sh --dir DIR PROGRAM.exe [ARGS...]" >&2; exit 2; }

bash "$here/wine-prefix.sh" "$dir"
export WINEPREFIX=$(cd "$dir" && pwd)/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Stays up for a minute after the last program: one start for a whole ctest run.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
exec wine "$@" </dev/null
