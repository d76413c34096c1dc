#!/usr/bin/env bash
# The Windows stage: builds the C libraries the programs link for mingw
# (scripts/mingw-deps.sh), cross-builds the Qt-free parts for Windows (x86-64,
# statically linked), runs their tests under Wine in a private prefix, runs
# vpdiag-cli.exe against the Linux vpdiag-sim end to end, moves a history file
# between Linux and Windows. The 32-bit build is built and checked
# (scripts/build-windows.sh) but not run: this Wine runs 64-bit programs only.
#   [VPDIAG_LINUX_BUILD=build/ci] bash scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache where it is installed, unless the caller sets a launcher (or none:
# an empty CMAKE_CXX_COMPILER_LAUNCHER, as the test command on a fresh clone).
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-$(command -v ccache || true)}
jobs=${JOBS:-2}

bash scripts/deps.sh --windows

echo "== the x86-64 build, its imports and packages (scripts/build-windows.sh x86_64)"
# Nothing left to do when the test command built it already. The 32-bit
# build is the test command's (or build-windows.sh i686's): it is not run.
bash scripts/build-windows.sh x86_64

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

echo "Windows stage passed"
