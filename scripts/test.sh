#!/usr/bin/env bash
# Sets up, builds and runs every test: the layer and format checks, a
# warnings-as-errors build with the Debian package's flags and all its tests,
# the virtual-time tests and the real-time smoke tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and (Qt-free) under
# ThreadSanitizer, a minute of fuzzing, the Windows build and its tests under
# Wine, and the Debian package made from the first build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
setup_start=$SECONDS
bash scripts/deps.sh
setup_seconds=$((SECONDS - setup_start))

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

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
cmake --preset ci "${package_cmake_args[@]}" >/dev/null
cmake --build build/ci -j "$jobs"
step "tests"
ctest --preset ci

step "tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs"
# The virtual-time suites and the real-time smoke tests; the whole real-time
# set ran once above.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --preset asan -L 'unit|smoke'

step "Qt-free tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -L 'unit|smoke'

step "fuzzing the link for a minute"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$jobs" --target link_fuzzer link_fuzz_seeds
# The corpus starts from real dialogues: identification, a fault read, a clear.
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/link_fuzz_seeds build/fuzz/corpus
if ! build/fuzz/fuzz/link_fuzzer -max_total_time="${FUZZ_SECONDS:-60}" -timeout=20 \
  -max_len=1024 -print_final_stats=1 build/fuzz/corpus >build/fuzz/fuzz.log 2>&1; then
  tail -n 60 build/fuzz/fuzz.log
  exit 1
fi
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' build/fuzz/fuzz.log

step "Windows: the core, vpdiag-cli.exe and their tests under Wine, the 32-bit compile"
# The Linux side of the end-to-end tests is the ci build's, built above.
VPDIAG_LINUX_BUILD=build/ci bash scripts/test-windows.sh

step "Windows: the window vpdiag.exe under Wine on Xvfb, the installer, end to end"
VPDIAG_SIM=build/ci/src/sim/vpdiag-sim bash scripts/test-win32-window.sh

step "the Debian package: lintian, metadata, installed programs"
bash scripts/check-package.sh build/ci

step "all tests passed"
summary
