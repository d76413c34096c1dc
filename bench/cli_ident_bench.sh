#!/usr/bin/env bash
# From the command to the printed identification: the wall time of
# `vpdiag-cli identify` against the simulated unit, beside the floor the line
# sets. The floor is read from each run's own trace: the port's 300 ms settle
# after opening (the window waits the same), then from the wake-up's first
# break to the end byte of the unit's fourth block (the Bosch number) - the
# 900 ms wake-up, the synchronisation and the four identification blocks with
# the tester's answers between them.
#
#   bash bench/cli_ident_bench.sh [BUILD_DIR] [RUNS] [PORT]
#   PORT: Demo (default) or "pty" for vpdiag-sim on a new pseudo-terminal
set -euo pipefail
build=${1:-build/default}
runs=${2:-10}
port=${3:-Demo}
cli=$build/src/cli/vpdiag-cli
work=$(mktemp -d)
sim_pid=
cleanup() {
    if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [[ $port == pty ]]; then
    "$build/src/sim/vpdiag-sim" > "$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do grep -q /dev/pts "$work/sim.out" && break; sleep 0.1; done
    port=$(grep -o '/dev/pts/[0-9]*' "$work/sim.out" | head -1)
fi

printf '%-4s %9s %9s %7s\n' run wall_ms floor_ms ratio
total_wall=0 total_floor=0
for i in $(seq "$runs"); do
    start=$(date +%s%N)
    "$cli" --port "$port" --trace "$work/t$i.trace" identify > "$work/out$i" 2>/dev/null
    end=$(date +%s%N)
    wall=$(( (end - start) / 1000000 ))
    line=$(awk '
        $4 == "break-on" && wake == "" { wake = $1 }
        $4 == "block" && $5 == "unit" && $6 == "#4" { in4 = 1; next }
        in4 && $2 == "U<" && $5 == "end" { print wake, $1; exit }' "$work/t$i.trace")
    floor=$(awk -v l="$line" 'BEGIN { split(l, a, " "); printf "%d", 300 + (a[2] - a[1]) * 1000 }')
    total_wall=$((total_wall + wall)); total_floor=$((total_floor + floor))
    awk -v i="$i" -v w="$wall" -v f="$floor" 'BEGIN { printf "%-4s %9d %9d %7.3f\n", i, w, f, w / f }'
done
awk -v w="$total_wall" -v f="$total_floor" -v n="$runs" \
    'BEGIN { printf "mean %9d %9d %7.3f\n", w / n, f / n, w / f }'
