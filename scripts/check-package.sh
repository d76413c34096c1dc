#!/usr/bin/env bash
# Builds the Debian package as a distribution would (Debian's flags, all
# hardening included) and holds it to:
#   lintian, failing on any error or warning;
#   appstreamcli validate --no-net and desktop-file-validate on the files the
#   package installs;
#   the run-time dependencies dpkg-shlibdeps cannot see;
#   the manual pages, each program's own, free of roff warnings;
#   --version of the programs unpacked from the .deb into a scratch root
#   (dpkg -x), which must print the build's version, also the package's.
#
#   check-package.sh             builds the programs alone in build/package
#   check-package.sh BUILD_DIR   packages a build made with the same flags
#                                (scripts/test.sh's warnings-as-errors build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh
source scripts/package-flags.sh

step() { printf '\n=== %s ===\n' "$*"; }
fail() { echo "check-package: $*" >&2; exit 1; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

if [ $# -ge 1 ]; then
  build=$1
  step "package from $build"
  # Only a build with the package's own flags may stand in for it.
  [ -f "$build/CMakeCache.txt" ] || fail "$build is not a CMake build"
  [ "$(cached CMAKE_BUILD_TYPE)" = None ] || fail "$build is not of build type None"
  [ "$(cached CMAKE_CXX_FLAGS)" = "$package_cxx_flags" ] ||
    fail "$build was built with CXXFLAGS '$(cached CMAKE_CXX_FLAGS)', not '$package_cxx_flags'"
  [ "$(cached CMAKE_EXE_LINKER_FLAGS)" = "$package_ld_flags" ] ||
    fail "$build was linked with '$(cached CMAKE_EXE_LINKER_FLAGS)', not '$package_ld_flags'"
  cmake --build "$build" -j 2
else
  build=build/package
  step "package build"
  cmake -S . -B "$build" -G Ninja -DVPDIAG_TESTS=OFF -DVPDIAG_BENCH=OFF "${package_cmake_args[@]}" >/dev/null
  cmake --build "$build" -j 2
fi
rm -f "$build"/vpdiag_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/vpdiag_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build"
deb=${debs[0]}
echo "$deb"

step "lintian"
# Every tag of level warning or above fails the run.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

step "contents"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
depends=$(dpkg-deb -f "$deb" Depends)
# Qt's platform plugins are loaded by name, so they are named by hand; the
# history's SQLite and PostgreSQL client libraries are linked, and found by
# dpkg-shlibdeps.
for p in qt6-qpa-plugins libsqlite3-0 libpq5; do
  [[ ", $depends," == *", $p,"* || ", $depends," == *", $p "* ]] ||
    fail "Depends lacks $p: $depends"
done
echo "Depends: $depends"
metainfo=("$scratch"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}"
desktop-file-validate "$scratch"/usr/share/applications/*.desktop
for program in "$scratch"/usr/bin/*; do
  name=$(basename "$program")
  page="$scratch/usr/share/man/man1/$name.1.gz"
  [ -f "$page" ] || fail "no manual page for $name"
  # man reports roff problems on standard error; any is a failure.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page of $name: $warnings"
  grep -q "<binary>$name</binary>" "${metainfo[@]}" || fail "metainfo does not provide $name"
done
[ -f "$scratch/usr/share/doc/vpdiag/copyright" ] || fail "no copyright file"

step "installed programs print the build's version"
version=$(head -n1 "$build/src/version/generated/version.txt")
package_version=$(dpkg-deb -f "$deb" Version)
[ "$package_version" = "$version" ] ||
  fail "package version $package_version, build version $version"
zcat "$scratch/usr/share/doc/vpdiag/changelog.gz" | head -n1 | grep -qF "vpdiag ($version)" ||
  fail "changelog.gz does not start with version $version"
for name in vpdiag-sim vpdiag; do
  out=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        "$scratch/usr/bin/$name" --version)
  [ "$out" = "$name $version" ] || fail "$name --version printed '$out', expected '$name $version'"
  echo "$out"
done

step "package checked: $deb"
