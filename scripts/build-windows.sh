#!/usr/bin/env bash
# Builds both Windows builds whole, with nothing run: the libraries they
# link (scripts/mingw-deps.sh, once per clone), then for x86-64 (preset
# "windows") and for 32-bit Windows (preset "windows-i686", warnings are
# errors) every program, every test program and the packages (the portable
# zip and the NSIS installer), and reads the programs' import tables
# (scripts/check-win32-imports.py). The tests under Wine are
# scripts/test-windows.sh and scripts/test-win32-window.sh.
#   bash scripts/build-windows.sh [x86_64|i686|all]    (all: both)
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache where it is installed, unless the caller sets a launcher (or none:
# an empty CMAKE_CXX_COMPILER_LAUNCHER, as the test command on a fresh clone).
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-$(command -v ccache || true)}
jobs=${JOBS:-2}

case ${1:-all} in
  all) archs=(x86_64 i686) ;;
  x86_64 | i686) archs=("$1") ;;
  *) echo "usage: build-windows.sh [x86_64|i686|all]" >&2; exit 2 ;;
esac

# The cross-compilers, Wine, NSIS, and the deb-src entries mingw-deps.sh
# fetches with (a fresh machine has none of them).
bash scripts/deps.sh --windows

for arch in "${archs[@]}"; do
  if [ "$arch" = x86_64 ]; then
    preset=windows format=pe32+
  else
    preset=windows-i686 format=pe32
  fi
  echo "== libraries for mingw ($arch), from Debian's sources (once per clone)"
  bash scripts/mingw-deps.sh "$arch"
  echo "== $preset: every program and test program, the zip and the installer"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs"
  cmake --build "build/$preset" -j"$jobs" --target vpdiag_windows_zip vpdiag_windows_installer
  echo "== $preset: $format files that import Windows' own DLLs only, what Windows 7 SP1 has"
  python3 scripts/check-win32-imports.py "build/$preset" "$format"
  ls -l "build/$preset"/vpdiag-*.zip "build/$preset"/vpdiag-*-setup.exe
done
