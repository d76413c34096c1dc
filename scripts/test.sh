#!/usr/bin/env bash
# Sets up, builds and runs every test: the layer and format checks, a
# warnings-as-errors build with the Debian package's flags and all its tests,
# both Windows builds (x86-64 and 32-bit: every program and test program,
# the packages, the import tables) and the x86-64 one's tests under Wine,
# the virtual-time tests and the real-time smoke tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and (Qt-free) under
# ThreadSanitizer, a minute of fuzzing every outside input, and the Debian
# package made from the first build.
#
# The tests under Wine run in the background, alongside the Linux tests of
# the first build: both mostly wait on real-time dialogues. Their log is
# build/wine-tests.log, printed whole when they end; the test command fails
# with them. The builds nothing waits for at once (32-bit Windows, ASan,
# TSan, fuzzing) run one after the other in the background from then on, at
# idle priority (scripts/background-builds.sh, logs in build/background/);
# each later stage prints its build's log and fails with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
setup_start=$SECONDS
bash scripts/deps.sh
# And what the Windows builds need: cross-compilers, Wine, NSIS, deb-src.
bash scripts/deps.sh --windows
setup_seconds=$((SECONDS - setup_start))

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# No compiler cache: on a fresh clone it would only miss, at the price of
# preprocessing every file once more.
export CMAKE_CXX_COMPILER_LAUNCHER=

# Each stage prints its name; at the end, how long each took.
stage_names=() stage_times=() stage_start=$SECONDS started=$SECONDS
step() {
  if [ ${#stage_names[@]} -gt 0 ]; then stage_times+=($((SECONDS - stage_start))); fi
  stage_names+=("$*") stage_start=$SECONDS
  printf '\n=== %s ===\n' "$*"
}
summary() {
  stage_times+=($((SECONDS - stage_start)))
  printf '\n=== stage times ===\n'
  for i in "${!stage_names[@]}"; do
    printf '%5ss  %s\n' "${stage_times[$i]}" "${stage_names[$i]}"
  done
  printf '%5ss  in all (set-up before the first stage included)\n' "$((SECONDS - started + setup_seconds))"
  printf '%5ss  of which set-up: the packages scripts/deps.sh installs\n' "$setup_seconds"
  printf '(%s)\n' "${wine_line#=== }"
}

step "layers, texts and format"
# First, before anything is built: the includes follow HACKING.md's map of
# the layers, every text marked without Qt has its translations in
# i18n/*.ts, and the format is clang-format's (never skipped: deps.sh
# installs it).
python3 scripts/check-layers.py
python3 scripts/check-texts.py
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "FORMAT CHECK FAILED: run clang-format -i on the files above" >&2
  exit 1
fi

step "build (warnings are errors, the Debian package's flags)"
# The package is made from this build at the end, so it is built only once.
source scripts/package-flags.sh
# Beside it, the libraries both Windows builds link, from Debian's sources:
# mostly one long compile each, which fills what the two jobs of this build
# leave of the processor. Each Windows build runs mingw-deps.sh again, which
# waits for these and finds its libraries built (or, had they failed here,
# builds them and shows why).
mkdir -p build
(bash scripts/mingw-deps.sh x86_64 && bash scripts/mingw-deps.sh i686) \
  </dev/null >build/mingw-deps.log 2>&1 &
cmake --preset ci "${package_cmake_args[@]}" >/dev/null
cmake --build build/ci -j "$jobs"
step "Windows x86-64 build: every program and test, packages, imports"
bash scripts/build-windows.sh x86_64

step "tests, with the Windows tests under Wine and the later builds alongside"
# The builds that nothing waits for at once (the 32-bit Windows build, then
# the ASan+UBSan, ThreadSanitizer and fuzzing builds) run one after the
# other in the background, at idle priority: they take what the tests leave
# of the processor, and the dialogues' real-time waits and the simulated
# units never wait for them. Each stage below waits for its build.
background=$top/build/background
rm -rf "$background"
mkdir -p "$background"
setsid chrt --idle 0 nice -n 19 bash scripts/background-builds.sh "$background" \
  </dev/null >"$background/all.log" 2>&1 &
background_pid=$!
# Waits for the background build NAME, prints its output, fails with it.
await_build() {
  local name=$1
  until [ -f "$background/$name.rc" ]; do
    if ! kill -0 "$background_pid" 2>/dev/null && [ ! -f "$background/$name.rc" ]; then
      echo "THE BACKGROUND BUILDS ENDED BEFORE $name:" >&2
      cat "$background/all.log" "$background/$name.log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 1
  done
  cat "$background/$name.log"
  local rc
  rc=$(cat "$background/$name.rc")
  if [ "$rc" -ne 0 ]; then
    echo "THE $name BUILD FAILED (exit code $rc): $background/$name.log" >&2
    exit "$rc"
  fi
}
# Waits for the background job PID, prints its log LOG, fails with it as WHAT.
finish_job() {
  local pid=$1 log=$2 what=$3 rc=0
  wait "$pid" || rc=$?
  cat "$log"
  if [ "$rc" -ne 0 ]; then
    echo "$what FAILED (exit code $rc): $log" >&2
    exit "$rc"
  fi
}
# In the background too: the core's and vpdiag-cli.exe's tests, end to end
# against the Linux vpdiag-sim (the ci build's), then the window vpdiag.exe
# on Xvfb and the installer. Their own time goes to the log's last line.
wine_log=$top/build/wine-tests.log
# A session of its own, so that a failure here can end it whole.
setsid bash -c '
  start=$SECONDS rc=0
  VPDIAG_LINUX_BUILD=build/ci bash scripts/test-windows.sh || rc=$?
  if [ "$rc" -eq 0 ]; then
    VPDIAG_SIM=build/ci/src/sim/vpdiag-sim bash scripts/test-win32-window.sh || rc=$?
  fi
  echo "=== the tests under Wine took $((SECONDS - start)) s, exit code $rc"
  exit "$rc"
' </dev/null >"$wine_log" 2>&1 &
wine_pid=$! wine_started=$SECONDS
trap 'kill -- -"$wine_pid" 2>/dev/null || true; kill -- -"$background_pid" 2>/dev/null || true' EXIT
ctest --preset ci

step "Windows: the rest of the tests under Wine (started with the tests above)"
# They take two to three minutes here. Should anything in them wait for
# ever, the test command shows what is still running and its log so far,
# ends them and fails, rather than waiting for CI's own limit.
wine_limit=1200
while kill -0 "$wine_pid" 2>/dev/null && [ $((SECONDS - wine_started)) -lt "$wine_limit" ]; do
  sleep 1
done
if kill -0 "$wine_pid" 2>/dev/null; then
  echo "THE TESTS UNDER WINE DID NOT END WITHIN $wine_limit s. Running now:" >&2
  ps -e -o pid,ppid,sess,etimes,stat,args --forest >&2 || true
  echo "Their log so far ($wine_log):" >&2
  cat "$wine_log" >&2
  exit 1
fi
finish_job "$wine_pid" "$wine_log" "THE TESTS UNDER WINE"
trap 'kill -- -"$background_pid" 2>/dev/null || true' EXIT
wine_line=$(tail -n 1 "$wine_log")

step "Windows 32-bit build (in the background): every program and test, packages, imports"
await_build windows-i686

step "tests under AddressSanitizer + UndefinedBehaviorSanitizer (built in the background)"
await_build asan
# The virtual-time suites and the real-time smoke tests; the whole real-time
# set ran once above.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --preset asan -L 'unit|smoke'

step "Qt-free tests under ThreadSanitizer (built in the background)"
await_build tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -L 'unit|smoke'

step "fuzzing every outside input, a minute shared (built in the background)"
# The package's check (mostly lintian, on one core) meanwhile, at idle
# priority: it takes what the fuzzing build and the fuzzers leave.
package_log=$top/build/check-package.log
setsid chrt --idle 0 nice -n 19 bash scripts/check-package.sh build/ci \
  </dev/null >"$package_log" 2>&1 &
package_pid=$!
trap 'kill -- -"$background_pid" 2>/dev/null || true; kill -- -"$package_pid" 2>/dev/null || true' EXIT
await_build fuzz
trap 'kill -- -"$package_pid" 2>/dev/null || true' EXIT
bash scripts/fuzz.sh build/fuzz

step "the Debian package: lintian, metadata, installed programs (checked in the background)"
finish_job "$package_pid" "$package_log" "THE PACKAGE CHECK"
trap - EXIT

step "all tests passed"
summary
