#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, if missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libgtest-dev libudev-dev
  # the report's PDF (libharu) and JSON writers
  libhpdf-dev nlohmann-json3-dev
  libsystemd-dev libcap-dev dbus-daemon
  clang libclang-rt-14-dev clang-format
  dpkg-dev file
  lintian appstream desktop-file-utils man-db
  # the history: SQLite's and PostgreSQL's C libraries; the tools the tests
  # read reports and histories back with, a real PostgreSQL server included
  # (and Qt's SQLite driver, with which the command line's tests read the
  # history file); a font for the PDF
  libsqlite3-dev libpq-dev sqlite3 libqt6sql6-sqlite fonts-dejavu-core
  poppler-utils python3 python3-jsonschema postgresql
)
case "${1:-}" in
  --gui-run) packages+=(qt6-qpa-plugins fonts-dejavu-core) ;;
  --dev) packages+=(ccache) ;;
  --windows)
    # The Windows stage (scripts/test-windows.sh): the mingw-w64 cross-compilers
    # (posix threads), GoogleTest's sources to build for the target, and Wine to
    # run the tests. Alone, without the Linux build's packages but those the
    # end-to-end test needs (the Linux vpdiag-sim and vpdiag-cli).
    packages=(
      build-essential cmake ninja-build pkg-config ccache python3
      g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine wine64
      nsis xvfb
      libudev-dev libsystemd-dev
      # scripts/mingw-deps.sh: Debian's source packages of the libraries it
      # builds for mingw (apt-get source), and what they link
      dpkg-dev libz-mingw-w64-dev
      # the report's JSON writer (header-only, used as it is for mingw) and
      # the PDF read back in the end-to-end test
      nlohmann-json3-dev poppler-utils
      # SQLite's one-file source is made with tclsh; the Linux peer of the
      # end-to-end test has a history too; sqlite3 reads the history back
      tcl libsqlite3-dev libpq-dev libgtest-dev sqlite3
    )
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# scripts/mingw-deps.sh fetches Debian's source packages: apt needs deb-src
# entries beside the deb ones. Added once, for Debian's own archives only.
if [ "${1:-}" = --windows ] && ! grep -rqsE '^(deb-src |Types:.*deb-src)' \
  /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Adding deb-src entries for Debian's archives"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/vpdiag-deb-src.sources >/dev/null
  else
    grep -hE '^deb +[^ ]*debian' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/vpdiag-deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
fi
