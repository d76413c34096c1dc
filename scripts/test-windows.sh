#!/usr/bin/env bash
# The Windows stage: builds the C libraries the programs link for mingw
# (scripts/mingw-deps.sh), cross-builds the Qt-free parts for Windows (x86-64,
# statically linked), runs their tests under Wine in a private prefix, runs
# vpdiag-cli.exe against the Linux vpdiag-sim end to end, moves a history file
# between Linux and Windows, and compiles the 32-bit build.
#   [VPDIAG_LINUX_BUILD=build/ci] bash scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}
jobs=${JOBS:-2}

bash scripts/deps.sh --windows

echo "== libraries for mingw, from Debian's sources (once per clone)"
bash scripts/mingw-deps.sh x86_64
bash scripts/mingw-deps.sh i686

echo "== Windows x86-64: configure and build"
bash scripts/mingw-deps.sh x86_64
cmake --preset windows >/dev/null
cmake --build build/windows -j"$jobs"

echo "== only Windows' own DLLs beside the programs"
# Not what the Wine prefixes hold (installed copies, Wine's own programs).
while IFS= read -r -d '' exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print tolower($3)}')
  for dll in $dlls; do
    case $dll in
      kernel32.dll|msvcrt.dll|winmm.dll|setupapi.dll|advapi32.dll|user32.dll|ws2_32.dll|shell32.dll|ole32.dll|comctl32.dll|comdlg32.dll|gdi32.dll|winspool.drv) ;;
      *) echo "$exe needs $dll" >&2; exit 1 ;;
    esac
  done
done < <(find build/windows -name '*.exe' -not -path '*/wine*/*' -print0)

echo "== tests under Wine"
# The prefix is made (or found) by the first test; the server stays up between tests.
trap 'WINEPREFIX="$PWD/build/windows/wine/prefix" wineserver -k 2>/dev/null || true' EXIT
ctest --preset windows

echo "== end to end: vpdiag-cli.exe against the Linux vpdiag-sim"
# The Linux side: vpdiag-sim and vpdiag-cli, whose output the Windows
# program's must equal. VPDIAG_LINUX_BUILD names a Linux build that has them
# (the test command's ci build, with its history_tests); without it, a small
# Qt-free one is made.
linux_build=${VPDIAG_LINUX_BUILD:-}
if [ -z "$linux_build" ]; then
  linux_build=build/windows-peer
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVPDIAG_GUI=OFF -DVPDIAG_QT=OFF -DVPDIAG_TESTS=ON -DVPDIAG_BENCH=OFF >/dev/null
  cmake --build "$linux_build" -j"$jobs" --target vpdiag-sim vpdiag-cli history_tests
fi
bash scripts/wine-e2e.sh "$linux_build" build/windows
bash scripts/wine-replug.sh "$linux_build" build/windows

echo "== the history between Linux and Windows"
bash scripts/wine-history.sh "$linux_build" build/windows

echo "== Windows 32-bit: compile"
# The programs and everything they link; their tests run on x86-64 only (this
# Wine runs 64-bit programs alone), so they are not built here.
bash scripts/mingw-deps.sh i686
cmake --preset windows-i686 >/dev/null
cmake --build build/windows-i686 -j"$jobs" --target vpdiag-cli vpdiag
echo "Windows stage passed"
