#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private prefix:
#   wine-run.sh --dir DIR PROGRAM.exe [ARGS...]
# (the Windows presets' CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs the
# tests through it). The prefix is made on first use (wine-prefix.sh). A
# detached, persistent wineserver is started first: otherwise the first
# program's server and helpers inherit our standard output, and whoever reads
# it to its end (ctest) waits for them. Standard input is /dev/null, Wine's
# own messages are off. Each program has VPDIAG_WINE_TIMEOUT seconds (600).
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
# The server stays up for a minute after the last program: one start for a
# whole ctest run. A server just started is warmed up at once, with every
# descriptor on /dev/null: the first program starts Wine's helper processes
# (services, devices, the desktop), which live on and hold whatever standard
# output that program had. One start at a time; the others wait for it.
(
  flock 9
  # 9>&-: neither the server nor the helpers may hold the lock.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$dir/server.lock"
# Bounded: a program that waits for ever (a dialog nobody answers, a port
# that never completes) is ended, and says so, rather than holding up the
# whole stage. ctest's own time-out is shorter for the tests it runs.
limit=${VPDIAG_WINE_TIMEOUT:-600}
rc=0
timeout --kill-after=10 "$limit" wine "$@" </dev/null || rc=$?
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "wine-run.sh: $(basename "$1") did not end within $limit s and was ended" >&2
fi
exit "$rc"
