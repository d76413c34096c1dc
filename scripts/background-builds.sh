#!/usr/bin/env bash
# The test command's builds that nothing waits for at once, one after the
# other, started at idle priority beside the first tests: the 32-bit Windows
# build, then the ASan+UBSan, ThreadSanitizer and fuzzing builds.
#   background-builds.sh DIR
# Each build's output goes to DIR/NAME.log and, when it ends, its exit code
# to DIR/NAME.rc; a build that fails does not stop the next.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:?usage: background-builds.sh DIR}
jobs=$(nproc)

build() {  # NAME COMMAND...
  local name=$1 rc=0
  shift
  "$@" </dev/null >"$dir/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$dir/$name.rc"
}
preset() {  # PRESET [TARGET...]
  local name=$1
  shift
  cmake --preset "$name" >/dev/null && cmake --build "build/$name" -j "$jobs" ${1:+--target "$@"}
}

build windows-i686 bash scripts/build-windows.sh i686
build asan preset asan
build tsan preset tsan
build fuzz preset fuzz link_fuzz_seeds link_fuzzer trace_fuzzer port_ini_fuzzer history_fuzzer \
  cli_args_fuzzer
