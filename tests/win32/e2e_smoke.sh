#!/usr/bin/env bash
# End to end: vpdiag.exe under Wine against the simulated unit (the Linux
# vpdiag-sim) on a pseudo-terminal that the private prefix's COM1 leads to,
# driven from a second Windows process (vpdiag_drive.exe):
#   e2e_smoke.sh WINDOWS_BUILD VPDIAG_SIM [SCREENSHOT.bmp]
# Checks the unit's identification texts, its fault codes, a fault's entry,
# that Com2 writes exactly "Com2" to port.ini, and that the window closes.
set -euo pipefail

build=$(cd "$1" && pwd)
sim=$2
shot=${3:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_dir=$build/wine
work=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ "$status" -ne 0 ]; then
    # What the unit saw and did, and what the window said, for the failure.
    echo "--- vpdiag-sim (last lines)"; tail -n 40 "$work/sim.err" 2>/dev/null || true
    echo "--- vpdiag.exe"; tail -n 20 "$work/vpdiag.out" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

bash "$root/scripts/wine-prefix.sh" "$wine_dir"

# The unit, with texts and faults of its own.
"$sim" --original "0281002735" --id "482157    0001" --serial "047000400 6VP3" \
  --bosch "0 470 506 016" --faults 50:7,53:2 --verbose >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 100); do
  pty=$(grep -o '/dev/pts/[0-9]*' "$work/sim.out" | head -1 || true)
  [ -n "$pty" ] && break
  sleep 0.05
done
[ -n "$pty" ] || { echo "vpdiag-sim gave no pseudo-terminal"; cat "$work/sim.err"; exit 1; }
ln -sfn "$pty" "$wine_dir/ports/com1"

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
bash "$root/scripts/wine-run.sh" --dir "$wine_dir" cmd.exe /c exit </dev/null >/dev/null 2>&1

printf 'Com1' >"$work/port.ini"
(cd "$work" && exec bash "$root/scripts/wine-run.sh" --dir "$wine_dir" "$build/src/win32/vpdiag.exe" \
  </dev/null >"$work/vpdiag.out" 2>&1) &
pids+=($!)

shot_arg=()
[ -n "$shot" ] && shot_arg=("$(winepath -w "$shot" 2>/dev/null || echo "$shot")")
(cd "$work" && bash "$root/scripts/wine-run.sh" --dir "$wine_dir" \
  "$build/tests/win32/vpdiag_drive.exe" "${shot_arg[@]}") | tr -d '\r' | tee "$work/drive.out"

expect() {
  grep -qxF "$1" "$work/drive.out" || { echo "missing: $1"; exit 1; }
}
expect "Or_name: 0281002735"
expect "Id: 047000400 6VP3"
expect "S_n: 482157    0001"
expect "Id_b: 0 470 506 016"
expect "faults: 50 53"
expect "Memo2: Код неисправности 50"
expect "trace live: 1"
expect "Com2 ticked: 1"
# The default error box's title: the program's file name up to its first dot.
expect "box: vpdiag"
expect "closed: 1"
[ "$(cat "$work/port.ini")" = "Com2" ] || { echo "port.ini holds '$(cat "$work/port.ini")'"; exit 1; }
[ "$(stat -c %s "$work/port.ini")" = 4 ] || { echo "port.ini is not 4 bytes"; exit 1; }
# The session's protocol trace, in the prefix's %LOCALAPPDATA%: the newest
# one (names sort by start time) holds the unit's blocks and was ended when
# the window closed.
trace=$(ls -1 "$wine_dir"/prefix/drive_c/users/*/AppData/Local/vpdiag/traces/*.trace 2>/dev/null |
  sort | tail -1)
[ -n "$trace" ] || { echo "no protocol trace was written"; exit 1; }
grep -q '== 10 block  unit' "$trace" || { echo "the trace holds no unit block: $trace"; exit 1; }
tail -1 "$trace" | grep -q '^# ended ' || { echo "the trace was not ended: $trace"; exit 1; }
echo "e2e smoke: passed"
