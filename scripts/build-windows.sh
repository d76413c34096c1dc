#!/usr/bin/env bash
# Builds both Windows builds whole, with nothing run: the libraries they
# link (scripts/mingw-deps.sh, once per clone), then for x86-64 (preset
# "windows") and for 32-bit Windows (preset "windows-i686", warnings are
# errors) every program, every test program and the packages (the portable
# zip and the NSIS installer), and reads the programs' import tables
# (scripts/check-win32-imports.py). The tests under Wine are
# scripts/test-windows.sh and scripts/test-win32-window.sh.
#   bash scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}
jobs=${JOBS:-2}

# The cross-compilers, Wine, NSIS, and the deb-src entries mingw-deps.sh
# fetches with (a fresh machine has none of them).
bash scripts/deps.sh --windows

echo "== libraries for mingw, from Debian's sources (once per clone)"
bash scripts/mingw-deps.sh x86_64
bash scripts/mingw-deps.sh i686

for preset in windows windows-i686; do
  echo "== $preset: every program and test program, the zip and the installer"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j"$jobs"
  cmake --build "build/$preset" -j"$jobs" --target vpdiag_windows_zip vpdiag_windows_installer
done

echo "== PE32+ and PE32, Windows' own DLLs, only what Windows 7 SP1 has"
python3 scripts/check-win32-imports.py build/windows pe32+
python3 scripts/check-win32-imports.py build/windows-i686 pe32
ls -l build/windows/vpdiag-*.zip build/windows/vpdiag-*-setup.exe \
  build/windows-i686/vpdiag-*-windows-i686.zip build/windows-i686/vpdiag-*-windows-i686-setup.exe
python3 -m zipfile -l build/windows-i686/vpdiag-*-windows-i686.zip
