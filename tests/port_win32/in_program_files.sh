#!/usr/bin/env bash
# Runs a Windows test program as an installed copy is started: in its own
# folder under the private prefix's Program Files, which it cannot write.
#   in_program_files.sh WINE_DIR EMULATOR... PROGRAM.exe
# Wine gives its files no access control, and these tests run as root, whom
# a folder's mode does not stop: the folder is made read-only by a read-only
# bind mount of itself. Wine's server, not the program, opens the files, so
# the mount is the machine's, not a private namespace's; it is taken away
# again on the way out. A second read-only folder with a port.ini in it
# (VPDIAG_TEST_READONLY_PORTABLE) is a portable copy unpacked where it cannot
# write.
set -euo pipefail
wine_dir=${1:?usage: in_program_files.sh WINE_DIR EMULATOR... PROGRAM.exe}
shift
program=${!#}
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../../scripts/wine-prefix.sh" "$wine_dir"
files=$(cd "$wine_dir" && pwd)/prefix/drive_c/Program\ Files
installed="$files/vpdiag-test-$$"
portable="$files/vpdiag-portable-$$"
mounted=()
cleanup() {
  # Lazily: Wine's server may hold the folder a moment longer.
  for d in "${mounted[@]}"; do umount -l "$d" || true; done
  rm -rf "$installed" "$portable"
}
trap cleanup EXIT
mkdir -p "$installed" "$portable"
cp "$program" "$installed/"
printf 'Com1' >"$portable/port.ini"
for d in "$installed" "$portable"; do
  mount --bind "$d" "$d"
  mounted+=("$d")
  mount -o remount,bind,ro "$d"
done
if touch "$installed/probe" 2>/dev/null; then
  echo "in_program_files.sh: the folder stayed writable" >&2
  exit 1
fi
export VPDIAG_TEST_READONLY_PORTABLE="C:\\Program Files\\vpdiag-portable-$$"
cd "$installed"
# The emulator, then the program's copy in its folder.
"${@:1:$#-1}" "$installed/$(basename "$program")"
