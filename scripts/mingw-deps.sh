#!/usr/bin/env bash
# Builds the C libraries the Windows programs link, for mingw-w64, from
# Debian's source packages (apt-get source: scripts/deps.sh --windows adds the
# deb-src entries), static, into build/mingw-deps/ARCH/{include,lib}: a root
# of the search of cmake/mingw-w64-ARCH.cmake.
#   bash scripts/mingw-deps.sh x86_64|i686
# Each library is built once per clone; one that is there is skipped.
set -euo pipefail
arch=${1:?usage: mingw-deps.sh x86_64|i686}
case $arch in
  x86_64 | i686) ;;
  *) echo "mingw-deps.sh: unknown architecture '$arch'" >&2; exit 2 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
host=$arch-w64-mingw32
prefix=$top/build/mingw-deps/$arch
sources=$top/build/mingw-deps/src
mkdir -p "$prefix/include" "$prefix/lib" "$sources"
# One build of an architecture at a time: a second waits for the first, then
# finds its libraries there.
exec 9>"$top/build/mingw-deps/$arch.lock"
flock 9
jobs=${JOBS:-2}

# Unpacks Debian's source package PACKAGE into $sources/PACKAGE (once) and
# prints that folder. Should the archive serve the upstream tarball but not
# the Debian part (packaging and patches), the upstream tarball alone is
# unpacked, once checked against the .dsc, and a line says so.
source_of() {
  local package=$1 dir=$sources/$1
  if [ ! -d "$dir" ]; then
    local work unpacked
    work=$(mktemp -d "$sources/.fetch-XXXXXX")
    if ! (cd "$work" && apt-get source -qq "$package" >"$work/log" 2>&1); then
      local dsc orig sum
      dsc=$(find "$work" -maxdepth 1 -name '*.dsc' | head -1)
      orig=$(find "$work" -maxdepth 1 -name '*.orig.tar.*' -not -name '*.asc' | head -1)
      if [ -z "$dsc" ] || [ -z "$orig" ]; then
        cat "$work/log" >&2
        rm -rf "$work"
        echo "mingw-deps.sh: apt-get source $package failed" >&2
        return 1
      fi
      sum=$(awk -v f="$(basename "$orig")" '/^Checksums-Sha256:/ {s = 1; next}
        /^[^ ]/ {s = 0} s && $3 == f {print $1}' "$dsc")
      if [ -z "$sum" ] || [ "$(sha256sum "$orig" | cut -d' ' -f1)" != "$sum" ]; then
        rm -rf "$work"
        echo "mingw-deps.sh: $(basename "$orig") does not match its .dsc" >&2
        return 1
      fi
      echo "mingw-deps.sh: the Debian part of $package could not be fetched;" \
        "building from its upstream tarball $(basename "$orig") as the .dsc names it" >&2
      mkdir "$work/orig"
      tar -xf "$orig" -C "$work/orig"
      unpacked=$(find "$work/orig" -mindepth 1 -maxdepth 1 -type d | head -1)
    else
      unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
    fi
    [ -n "$unpacked" ] || { echo "mingw-deps.sh: $package did not unpack" >&2; return 1; }
    mv "$unpacked" "$dir"
    rm -rf "$work"
  fi
  echo "$dir"
}

build_lib() {  # LIBRARY
  local lib=$1 src build amalgamation
  case $lib in
    nlohmann-json)
      # The report's JSON writer: header-only, Debian's nlohmann-json3-dev
      # as it is (its headers beside the others, not /usr/include itself,
      # whose C library headers are not mingw's).
      [ -f "$prefix/include/nlohmann/json.hpp" ] && return 0
      [ -f /usr/include/nlohmann/json.hpp ] ||
        { echo "mingw-deps.sh: nlohmann-json3-dev is not installed" >&2; exit 1; }
      cp -r /usr/include/nlohmann "$prefix/include/"
      ;;
    libharu)
      # The PDF library of the reports, with zlib (Debian's libz-mingw-w64-dev)
      # for its compression; without libpng: the report draws no images.
      [ -f "$prefix/lib/libhpdf.a" ] && return 0
      echo "== mingw-deps ($arch): libharu"
      src=$(source_of libharu)
      build=$sources/build-libharu-$arch
      rm -rf "$build" "$build.log"
      cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_C_FLAGS="-w" \
        -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
        -DZLIB_INCLUDE_DIR="/usr/$host/include" -DZLIB_LIBRARY="/usr/$host/lib/libz.a" \
        >"$build.log" 2>&1 &&
        cmake --build "$build" -j"$jobs" --target hpdfs >>"$build.log" 2>&1 ||
        { cat "$build.log" >&2; exit 1; }
      # The headers as Debian installs them, the configuration this build made.
      install -m 644 "$src"/include/hpdf*.h "$build/include/hpdf_config.h" "$prefix/include/"
      rm -f "$prefix/include/hpdf_config.h.cmake"
      install -m 644 "$build/src/libhpdfs.a" "$prefix/lib/libhpdf.a"
      ;;
    sqlite3)
      # The history's database. Debian's source is SQLite's own tree (with
      # Debian's patches); its one-file form (the amalgamation) is made once
      # on this machine (tclsh, a native C compiler) and compiled for mingw.
      [ -f "$prefix/lib/libsqlite3.a" ] && return 0
      echo "== mingw-deps ($arch): sqlite3"
      src=$(source_of sqlite3)
      amalgamation=$sources/build-sqlite3-amalgamation
      if [ ! -f "$amalgamation/sqlite3.c" ]; then
        rm -rf "$amalgamation"
        mkdir -p "$amalgamation"
        (cd "$amalgamation" && "$src/configure" --disable-tcl --disable-readline \
          --disable-load-extension >configure.log 2>&1 &&
          make sqlite3.c >make.log 2>&1) ||
          { cat "$amalgamation"/*.log >&2; rm -f "$amalgamation/sqlite3.c"; exit 1; }
      fi
      build=$sources/build-sqlite3-$arch
      rm -rf "$build"
      mkdir -p "$build"
      # Threads: each store on its own thread, and the command line's history
      # thread beside the link's. No extensions loaded from DLLs.
      "$host-gcc-posix" -Os -w -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
        -c "$amalgamation/sqlite3.c" -o "$build/sqlite3.o" &&
        "$host-ar" rcs "$build/libsqlite3.a" "$build/sqlite3.o" ||
        { echo "mingw-deps.sh: sqlite3 did not build for $arch" >&2; exit 1; }
      install -m 644 "$amalgamation/sqlite3.h" "$src/src/sqlite3ext.h" "$prefix/include/"
      install -m 644 "$build/libsqlite3.a" "$prefix/lib/libsqlite3.a"
      ;;
  esac
}

# SQLite is one long compile, on one core: beside the libraries that
# build on the others.
build_lib sqlite3 &
sqlite_build=$!
build_lib nlohmann-json
build_lib libharu
wait "$sqlite_build"
