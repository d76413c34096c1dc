#!/usr/bin/env bash
# vpdiag-cli.exe under Wine against the Linux vpdiag-sim, compared byte for
# byte with the Linux vpdiag-cli against the same unit:
#   wine-e2e.sh LINUX_BUILD WINDOWS_BUILD
# LINUX_BUILD holds src/sim/vpdiag-sim and src/cli/vpdiag-cli (with Qt or
# without: the output is the same), WINDOWS_BUILD
# src/cli/vpdiag-cli.exe. The unit runs on a pseudo-terminal; the Windows
# program reaches it as COM2 of the Windows build's private Wine prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(cd "${1:?usage: wine-e2e.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
windows=$(cd "${2:?usage: wine-e2e.sh LINUX_BUILD WINDOWS_BUILD}" && pwd)
wine_dir=$windows/wine
work=$(mktemp -d)
[ -n "${KEEP_E2E:-}" ] && echo "files kept in $work"
sim_pid=
cleanup() {
  local status=$?
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  ln -sfn "$wine_dir/ports/unplugged2" "$wine_dir/ports/com2" 2>/dev/null || true
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

bash "$here/wine-prefix.sh" "$wine_dir"
source "$here/sim-on-pty.sh"
run_exe() { "$here/wine-run.sh" --dir "$wine_dir" "$windows/src/cli/vpdiag-cli.exe" "$@"; }

# An identification with a Cyrillic text (CP1251 on the line) and a short
# block; faults split over odd-sized blocks.
start_sim "$linux/src/sim/vpdiag-sim" "$work/sim.out" "$wine_dir/ports/com2" \
  --faults 50:7,53:2,5A:1,52:12 --split 5,3 --original "ТНВД №1" \
  --serial "123456789 ABCD" --quiet-ms 300 --silence-ms 300

# What differs by nature: the port's name and the times of the run.
normalise() {
  sed -E -e 's/^(  "port": ).*$/\1"PORT",/' \
         -e 's/^(  "(started|finished)": )"[^"]*"/\1"TIME"/' "$1"
}

failed=0
check() {  # name, then the arguments after --port
  local name=$1
  shift
  local lrc=0 wrc=0
  # Nobody's settings, history or traces: the Linux program's folders are ours.
  HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_STATE_HOME=$work/state \
    "$linux/src/cli/vpdiag-cli" --port "$pty" "$@" >"$work/$name.linux" 2>"$work/$name.linux.err" </dev/null || lrc=$?
  run_exe --port COM2 "$@" >"$work/$name.windows" 2>"$work/$name.windows.err" || wrc=$?
  echo "$wrc" >"$work/$name.rc"
  normalise "$work/$name.linux" >"$work/$name.linux.n"
  normalise "$work/$name.windows" >"$work/$name.windows.n"
  if [ "$lrc" != "$wrc" ] || ! cmp -s "$work/$name.linux.n" "$work/$name.windows.n"; then
    echo "FAIL $name: exit $lrc (Linux) and $wrc (Windows)" >&2
    diff "$work/$name.linux.n" "$work/$name.windows.n" >&2 || true
    sed 's/^/  linux stderr: /' "$work/$name.linux.err" >&2
    sed 's/^/  windows stderr: /' "$work/$name.windows.err" >&2
    failed=1
  else
    echo "ok   $name (exit $lrc, $(wc -c <"$work/$name.linux") bytes)"
  fi
}
check identify-json --json identify
check faults-json --json faults
check faults-text faults
check clear-without-yes clear

# The PDF report vpdiag-cli.exe writes, read back with pdftotext as laid
# out: it holds the unit's identification and every fault's description as
# the program's own JSON output gives them (blanks and line ends as one
# blank, since the report wraps long lines; each page's last line, its
# number, left out).
report_rc=0
(cd "$work" && run_exe --port COM2 --json --report report.pdf faults) \
  >"$work/report.out" 2>"$work/report.err" || report_rc=$?
if ! python3 - "$work/report.out" "$work/report.pdf" <<'EOF'; then
import json, subprocess, sys
reading = json.load(open(sys.argv[1], encoding="utf-8"))
text = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", sys.argv[2], "-"],
                      capture_output=True, text=True, check=True).stdout
pages = [page.rstrip("\n").split("\n")[:-1] for page in text.split("\f") if page.strip()]
flat = " ".join(line for page in pages for line in page)
flat = " ".join(flat.split())
wanted = [reading[k] for k in ("original_number", "serial_number", "id_number", "bosch_number")]
wanted += [f["description"] for f in reading["faults"]]
missing = [w for w in wanted if " ".join(w.split()) not in flat]
if not reading["faults"] or missing:
    print("missing from the PDF:", missing or "the faults", file=sys.stderr)
    sys.exit(1)
print(f"ok   report-pdf ({len(pages)} pages, {len(reading['faults'])} faults)")
EOF
  echo "FAIL report-pdf: exit $report_rc" >&2
  sed 's/^/  windows stderr: /' "$work/report.err" >&2
  failed=1
fi
# A unit that never answers: both give up the same way (exit 2).
kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
python3 -c 'import os, time
m, s = os.openpty()
print(os.ttyname(s), flush=True)
time.sleep(600)' >"$work/silent.out" </dev/null &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/silent.out" ] && break; sleep 0.05; done
pty=$(head -1 "$work/silent.out")
ln -sfn "$pty" "$wine_dir/ports/com2"
check silent-unit --json --timeout 3 identify
[ "$(cat "$work/silent-unit.rc")" = 2 ] || { echo "FAIL silent-unit: exit is not 2" >&2; failed=1; }

# A unit that offers its synchronisation by itself after 1.5 s of quiet,
# the program started at several points of that cycle (and its own start
# under Wine takes about a second more): every run links and reads the faults.
kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
sim_pid=
for offset in 0.3 0.6 1.0 1.3 2.5 3.0; do
  start_sim "$linux/src/sim/vpdiag-sim" "$work/offer.out" "$wine_dir/ports/com2" \
    --faults 50:7,53:2 --quiet-ms 1500
  sleep "$offset"
  rc=0
  run_exe --port COM2 --json faults >"$work/offer.json" 2>"$work/offer.err" || rc=$?
  # Exit 1: done, faults stored.
  if [ "$rc" = 1 ] && python3 -c 'import json, sys
codes = [f["code"] for f in json.load(open(sys.argv[1], encoding="utf-8"))["faults"]]
sys.exit(codes != [0x50, 0x53])' "$work/offer.json"; then
    echo "ok   faults $offset s into the unit's offer cycle"
  else
    echo "FAIL faults $offset s into the unit's offer cycle: exit $rc" >&2
    sed 's/^/  windows stderr: /' "$work/offer.err" >&2
    failed=1
  fi
  kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  sim_pid=
done

for name in identify-json faults-json; do
  [ -s "$work/$name.linux" ] || { echo "FAIL $name: no output" >&2; failed=1; }
done
exit $failed
