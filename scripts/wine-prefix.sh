#!/usr/bin/env bash
# Makes, once, the private Wine prefix the Windows tests run in:
#   wine-prefix.sh DIR
# gives DIR/prefix, whose COM1..COM4 lead to the links DIR/ports/com1..com4.
# Those links belong to the tests: each points its port's link at a
# pseudo-terminal it holds; otherwise they lead nowhere, so that opening the
# port fails as a missing one. Left to itself, Wine maps COM ports to this
# machine's real /dev/ttyS* devices; that must never happen here.
# Safe to run concurrently (one maker, the others wait).
set -euo pipefail

dir=${1:?usage: wine-prefix.sh DIR}
mkdir -p "$dir/ports"
dir=$(cd "$dir" && pwd)
prefix=$dir/prefix

exec 9>"$dir/lock"
flock 9
[ -f "$prefix/.vpdiag-ready" ] && exit 0

for n in 1 2 3 4; do
  [ -L "$dir/ports/com$n" ] || ln -s "$dir/ports/unplugged$n" "$dir/ports/com$n"
done

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$prefix"
# Standard input and output off: Wine's helper processes inherit them, and a
# caller reading our output to its end would wait for them.
wineboot -i </dev/null >/dev/null 2>&1
# COM1..COM4 for the tests; COM5..COM255 lead nowhere too, so that a port
# detected on this machine can only land on COM256, which nothing here opens.
{
  echo 'REGEDIT4'
  echo
  echo '[HKEY_LOCAL_MACHINE\Software\Wine\Ports]'
  for n in $(seq 1 255); do
    if [ "$n" -le 4 ]; then echo "\"COM$n\"=\"$dir/ports/com$n\""
    else echo "\"COM$n\"=\"$dir/ports/unplugged\""
    fi
  done
} >"$dir/ports.reg"
wine regedit /S "$dir/ports.reg" </dev/null >/dev/null 2>&1
# For the window, later: Wine's window manager decorations, not the desktop's.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
# The ports are mapped when the server starts: start it again.
wineserver -k || true
wineserver -w || true
touch "$prefix/.vpdiag-ready"
