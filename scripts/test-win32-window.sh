#!/usr/bin/env bash
# Builds the Win32 window's tests (preset "windows") and runs them under Wine
# on a virtual X display of their own:
#   scripts/test-win32-window.sh [GTEST_ARGS...]
# Then the installer's silent install and uninstall (tests/win32/installer_test.sh).
# With VPDIAG_SIM=path/to/vpdiag-sim (a Linux build) it then also runs the
# end-to-end smoke test (tests/win32/e2e_smoke.sh) against that unit.
# Wine runs in the build's private prefix (scripts/wine-run.sh), whose COM
# ports lead to links the tests own, never to this machine's serial ports.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VPDIAG_WINDOWS_BUILD:-$root/build/windows}
cd "$root"

bash scripts/mingw-deps.sh x86_64  # the libraries the programs link, once per clone
if [ ! -f "$build/build.ninja" ]; then
  CMAKE_CXX_COMPILER_LAUNCHER=ccache cmake --preset windows -B "$build" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
fi
targets=(win32_window_tests vpdiag_windows_installer)
[ -n "${VPDIAG_SIM:-}" ] && targets+=(vpdiag vpdiag_drive)
nice cmake --build "$build" -j2 --target "${targets[@]}"

# A display of our own: the first free one from :90 on. Xvfb is ours alone
# and goes when we do.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.05
done

export DISPLAY=":$display"
# Warm-up with output off: the first program of a Wine session starts Wine's
# helper processes (services, the desktop), and they keep whatever output the
# program had. Started here, they hold no pipe of whoever reads our output.
bash "$root/scripts/wine-run.sh" --dir "$build/wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
# The report the window saves from the demo unit's reading is kept here and
# read back with pdftotext (Wine's drive Z: is /).
report=$build/wine/window-report.pdf
rm -f "$report"
VPDIAG_KEEP_REPORT="Z:$report" bash "$root/scripts/wine-run.sh" --dir "$build/wine" \
  "$build/tests/win32/win32_window_tests.exe" "$@"
if [ -f "$report" ]; then
  text=$(pdftotext -enc UTF-8 "$report" -)
  for expected in 0x57 0x5A 0x52; do
    if ! grep -q -- "$expected" <<<"$text"; then
      echo "test-win32-window.sh: the window's PDF report lacks $expected:" >&2
      echo "$text" >&2
      exit 1
    fi
  done
  echo "test-win32-window.sh: the window's PDF report read back: the demo's three faults"
elif [ $# -eq 0 ]; then
  echo "test-win32-window.sh: the window saved no PDF report" >&2
  exit 1
fi

# The layout once more at 144 DPI (150 %), in a prefix of its own: every
# place, size and font scaled from the 96-DPI table.
hidpi=$build/wine-144
bash "$root/scripts/wine-prefix.sh" "$hidpi"
if [ ! -f "$hidpi/prefix/.vpdiag-144dpi" ]; then
  (
    export WINEPREFIX=$hidpi/prefix WINEDEBUG=-all
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
      </dev/null >/dev/null 2>&1
    wineserver -k || true
    wineserver -w || true
  )
  touch "$hidpi/prefix/.vpdiag-144dpi"
fi
bash "$root/scripts/wine-run.sh" --dir "$hidpi" cmd.exe /c exit </dev/null >/dev/null 2>&1
bash "$root/scripts/wine-run.sh" --dir "$hidpi" \
  "$build/tests/win32/win32_window_tests.exe" --gtest_filter='LayoutTest.*'

# The installer, silently, per user and for all users.
bash "$root/tests/win32/installer_test.sh" "$build"

if [ -n "${VPDIAG_SIM:-}" ]; then
  kill "$xvfb" 2>/dev/null || true
  bash "$root/tests/win32/e2e_smoke.sh" "$build" "$VPDIAG_SIM"
fi
