#!/usr/bin/env bash
# The history between Linux and Windows, under Wine:
#   wine-history.sh LINUX_BUILD WINDOWS_BUILD
# 1. One history file moves from Linux to Windows and back: the Linux
#    history_tests write their readings to it, the Windows ones (under Wine)
#    find them exactly and add theirs, and the Linux ones find both
#    (HistoryFiles.AFileFromTheOtherSystemOpensAndTakesReadings).
# 2. vpdiag-cli.exe --record against the Linux vpdiag-sim, a unit that reports
#    a code twice: %LOCALAPPDATA%\vpdiag\history.sqlite of the Windows build's
#    private prefix, read back with sqlite3, holds one row per code.
# 3. vpdiag-cli.exe --help names the settings and the history files and says
#    that this build has no PostgreSQL client.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(cd "${1:?usage: wine-history.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
windows=$(cd "${2:?usage: wine-history.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
wine_dir=$windows/wine
work=$(mktemp -d)
sim_pid=
cleanup() {
  local status=$?
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  ln -sfn "$wine_dir/ports/unplugged2" "$wine_dir/ports/com2" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

bash "$here/wine-prefix.sh" "$wine_dir"
run_wine() { "$here/wine-run.sh" --dir "$wine_dir" "$@"; }
prefix=$wine_dir/prefix
to_windows() { WINEPREFIX=$prefix WINEDEBUG=-all winepath -w "$1" 2>/dev/null; }
to_unix() { WINEPREFIX=$prefix WINEDEBUG=-all winepath -u "$1" 2>/dev/null; }
failed=0

echo "== a history file from Linux to Windows and back"
exchange=$work/exchange.sqlite
filter=--gtest_filter=HistoryFiles.AFileFromTheOtherSystemOpensAndTakesReadings
step() {  # name, systems expected, program...
  local name=$1 systems=$2
  shift 2
  if VPDIAG_HISTORY_EXCHANGE_SYSTEMS=$systems "$@" "$filter" >"$work/$name.log" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name" >&2
    cat "$work/$name.log" >&2
    failed=1
  fi
}
VPDIAG_HISTORY_EXCHANGE=$exchange step "written on Linux" linux \
  "$linux/tests/history/history_tests"
VPDIAG_HISTORY_EXCHANGE=$(to_windows "$exchange") step "opened on Windows" linux,windows \
  run_wine "$windows/tests/history/history_tests.exe"
VPDIAG_HISTORY_EXCHANGE=$exchange step "back on Linux" linux,windows \
  "$linux/tests/history/history_tests"
check=$(sqlite3 "$exchange" "PRAGMA integrity_check; SELECT COUNT(*) FROM events;" 2>&1 || true)
if [ "$check" != "$(printf 'ok\n4')" ]; then
  echo "FAIL the shared file, by sqlite3: $check" >&2
  failed=1
fi

echo "== vpdiag-cli.exe --record: one row per code"
local_app=$(run_wine cmd.exe /c echo %LOCALAPPDATA% | tr -d '\r')
history=$(to_unix "$local_app\\vpdiag\\history.sqlite")
[ -n "$history" ] || { echo "FAIL: no %LOCALAPPDATA% in the prefix" >&2; exit 1; }
rm -f "$history" "$history-wal" "$history-shm"
source "$here/sim-on-pty.sh"
start_sim "$linux/src/sim/vpdiag-sim" "$work/sim.out" "$wine_dir/ports/com2" \
  --faults 56:2,5A:1,56:7 --quiet-ms 300 --silence-ms 300
rc=0
run_wine "$windows/src/cli/vpdiag-cli.exe" --port COM2 --json --record faults \
  >"$work/record.out" 2>"$work/record.err" || rc=$?
rows=$(sqlite3 "$history" "SELECT printf('%02X:%d', code, count) FROM event_faults ORDER BY code;" \
  2>&1 | tr '\n' ' ' || true)
kinds=$(sqlite3 "$history" "SELECT kind FROM events ORDER BY id;" 2>&1 | tr '\n' ' ' || true)
if [ "$rc" = 1 ] && [ "$rows" = "56:7 5A:1 " ] && [ "$kinds" = "ident faults " ]; then
  echo "ok   --record (exit $rc; $history: $rows)"
else
  echo "FAIL --record: exit $rc, codes '$rows', events '$kinds'" >&2
  sed 's/^/  stderr: /' "$work/record.err" >&2
  failed=1
fi
echo "== vpdiag-cli.exe --help: what Windows has and lacks"
help=$(run_wine "$windows/src/cli/vpdiag-cli.exe" --help | tr -d '\r')
for has in 'AppData\Roaming\vpdiag\vpdiag.ini' 'AppData\Local\vpdiag\history.sqlite' \
  'no PostgreSQL'; do
  if [[ $help != *"$has"* ]]; then
    echo "FAIL --help does not say '$has'" >&2
    failed=1
  fi
done
[ $failed = 0 ] && echo "ok   --help"
exit $failed
