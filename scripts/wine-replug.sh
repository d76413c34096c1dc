#!/usr/bin/env bash
# The adapter pulled out mid-dialogue and plugged back in under the same
# name, under Wine: tests/port_win32's replug test runs the session on COM1
# of the Windows build's private prefix against the Linux vpdiag-sim on a
# pseudo-terminal; this script is the user's hand.
#   wine-replug.sh LINUX_BUILD WINDOWS_BUILD
# When the test asks (the file "pull"), the unit's program is ended, which
# takes its pseudo-terminal away in mid-dialogue; a new unit on a new
# pseudo-terminal is then put behind COM1 (the prefix's ports/com1 link)
# and the test told (the file "plugged").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(cd "${1:?usage: wine-replug.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
windows=$(cd "${2:?usage: wine-replug.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
wine_dir=$windows/wine
work=$(mktemp -d)
sim_pid=
test_pid=
cleanup() {
  local status=$?
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
  [ -n "$test_pid" ] && { kill "$test_pid" 2>/dev/null || true; wait "$test_pid" 2>/dev/null || true; }
  ln -sfn "$wine_dir/ports/unplugged1" "$wine_dir/ports/com1" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
bash "$here/wine-prefix.sh" "$wine_dir"

# A unit on a new pseudo-terminal behind COM1.
plug() {
  local out=$work/sim$1.out
  "$linux/src/sim/vpdiag-sim" --quiet-ms 300 --silence-ms 600 >"$out" 2>&1 </dev/null &
  sim_pid=$!
  for _ in $(seq 200); do
    grep -q '^Simulated control unit on ' "$out" && break
    sleep 0.05
  done
  local pty
  pty=$(sed -n 's/^Simulated control unit on //p' "$out" | head -1)
  [ -n "$pty" ] || { echo "vpdiag-sim did not start" >&2; cat "$out" >&2; exit 1; }
  ln -sfn "$pty" "$wine_dir/ports/com1.new"
  mv -T "$wine_dir/ports/com1.new" "$wine_dir/ports/com1"
}

plug 1
VPDIAG_REPLUG_DIR="Z:${work//\//\\}" "$here/wine-run.sh" --dir "$wine_dir" \
  "$windows/tests/port_win32/win32_replug_tests.exe" >"$work/test.out" 2>&1 &
test_pid=$!
# Pulled out when the test has its first dialogue.
while [ ! -e "$work/pull" ]; do
  kill -0 "$test_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -e "$work/pull" ]; then
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  plug 2
  touch "$work/plugged"
fi
status=0
wait "$test_pid" || status=$?
test_pid=
cat "$work/test.out"
[ "$status" = 0 ] && echo "ok   replug: one Start linked again on COM1" || echo "FAIL replug" >&2
exit "$status"
