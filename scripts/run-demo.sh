#!/usr/bin/env bash
# Sets up, builds and starts the tool on the built-in demo pump.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" --gui-run
cmake --preset default -S "$top" >/dev/null
cmake --build "$top/build/default" --target vpdiag vpdiag-sim
# The tool reads port.ini from its working folder; this one names the demo.
work="$top/build/demo"
mkdir -p "$work"
[ -f "$work/port.ini" ] || printf 'Demo' > "$work/port.ini"
cd "$work"
exec "$top/build/default/src/app/vpdiag"
