#!/usr/bin/env bash
# The installer under Wine, silently, per user and for all users: the files,
# the Start-menu entry and the uninstall entry are there after /S, gone after
# the uninstaller's /S, and a port.ini in the program's folder stays.
# What Wine cannot show: its user is an administrator and nothing asks for
# elevation, so a standard user's per-user install and the elevation prompt
# of an all-users install and its uninstaller are not seen here.
#   installer_test.sh WINDOWS_BUILD
set -euo pipefail

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
setup=$(ls "$build"/vpdiag-*-setup.exe | head -1)
run() { bash "$root/scripts/wine-run.sh" --dir "$build/wine" "$@" </dev/null; }
bash "$root/scripts/wine-prefix.sh" "$build/wine"
export WINEPREFIX=$build/wine/prefix WINEDEBUG=-all
run cmd.exe /c exit >/dev/null 2>&1

unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
query() {  # the value of the uninstall entry's InstallLocation, or nothing
  run reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vpdiag" \
    /v InstallLocation 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'
}
wait_gone() {
  for _ in $(seq 300); do [ ! -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

for mode in CurrentUser:HKCU AllUsers:HKLM; do
  flag=${mode%%:*}
  hive=${mode##*:}
  echo "== /$flag"
  run "$(winepath -w "$setup" | tr -d '\r')" /S "/$flag" >/dev/null 2>&1
  location=$(query "$hive")
  [ -n "$location" ] || { echo "no uninstall entry under $hive"; exit 1; }
  dir=$(unix "$location")
  files=(vpdiag.exe README.txt LICENSE.txt THIRD-PARTY.txt uninstall.exe)
  [ -f "$build/package-stage/vpdiag-cli.exe" ] && files+=(vpdiag-cli.exe)
  for f in "${files[@]}"; do
    [ -f "$dir/$f" ] || { echo "missing after install: $dir/$f"; exit 1; }
  done
  # The Start-menu entry, in the user's or in the common programs folder.
  lnk=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/vpdiag.lnk' | head -1)
  [ -n "$lnk" ] || { echo "no Start-menu entry"; exit 1; }
  # It starts the program in its own folder: the shortcut's working folder,
  # one of the link's counted UTF-16 strings, is the install folder itself
  # (not only the start of the target's path). Wine counts the string's
  # closing NUL, Windows does not: either count is taken.
  python3 - "$lnk" "$location" <<'PY' || { echo "the Start-menu entry does not start in $location"; exit 1; }
import struct, sys
data = open(sys.argv[1], "rb").read()
folder = sys.argv[2].rstrip("\\").encode("utf-16-le")
counts = (len(folder) // 2, len(folder) // 2 + 1)
at = data.find(folder)
while at >= 2:
    count = struct.unpack_from("<H", data, at - 2)[0]
    if count in counts and data[at + len(folder):at + len(folder) + 2] != "\\".encode("utf-16-le"):
        sys.exit(0)
    at = data.find(folder, at + 1)
sys.exit(1)
PY
  printf 'Com3' >"$dir/port.ini"

  # As the uninstall entry's QuietUninstallString has it: the mode, then /S.
  run "$(winepath -w "$dir/uninstall.exe" | tr -d '\r')" "/$flag" /S >/dev/null 2>&1
  for f in "${files[@]}"; do
    wait_gone "$dir/$f" || { echo "still there after uninstall: $f"; exit 1; }
  done
  wait_gone "$lnk" || { echo "Start-menu entry left"; exit 1; }
  [ -z "$(query "$hive")" ] || { echo "uninstall entry left under $hive"; exit 1; }
  [ "$(cat "$dir/port.ini")" = "Com3" ] || { echo "port.ini touched"; exit 1; }
  rm -rf "$dir"
  echo "ok: installed in $location, uninstalled, port.ini kept"
done
echo "installer: passed"
