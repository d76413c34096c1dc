#!/usr/bin/env bash
# Fuzzes every input that comes from outside, sharing FUZZ_SECONDS (default
# 60) among the fuzzers of the fuzz preset (fuzz/CMakeLists.txt lists them):
# the link, the trace file of --replay, port.ini, the history's rows and the
# command line's arguments. Each starts from its seed corpus (fuzz/corpus,
# and for the link the real dialogues link_fuzz_seeds writes) and the inputs
# of past findings (fuzz/regressions). Prints each fuzzer's name and the
# executions it ran; on a finding, the fuzzer's log and the input, and fails.
#
#   scripts/fuzz.sh [BUILD_DIR]     (default build/fuzz, built by the caller)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Absolute: the port.ini fuzzer works in a folder of its own.
build=$(cd "${1:-$top/build/fuzz}" && pwd)
fuzzers=(link trace port_ini history cli_args)
# The longest input each takes: a few real dialogues, a trace file of a
# fault read and a clear, a history of a few sessions, a port file, a
# command line.
declare -A max_len=([link]=1024 [trace]=24576 [port_ini]=256 [history]=4096 [cli_args]=512)
total=${FUZZ_SECONDS:-60}
share=$((total / ${#fuzzers[@]}))
[ "$share" -ge 1 ] || share=1

mkdir -p "$build/corpus/link"
"$build/fuzz/link_fuzz_seeds" "$build/corpus/link" >/dev/null
# Two or more at a time, one a core: the minute is the fuzzers' own time,
# not the stage's.
lanes=${FUZZ_JOBS:-$(nproc)}
fuzz_one() {  # NAME: its log in fuzz-NAME.log, its exit code in fuzz-NAME.rc
  local name=$1 rc=0
  local corpus=$build/corpus/$name
  mkdir -p "$corpus" "$build/findings"
  if [ -d "$top/fuzz/corpus/$name" ]; then cp "$top/fuzz/corpus/$name"/* "$corpus/"; fi
  local extra=()
  if [ -d "$top/fuzz/regressions/$name" ]; then extra=("$top/fuzz/regressions/$name"); fi
  "$build/fuzz/${name}_fuzzer" -max_total_time="$share" -timeout=20 \
    -max_len="${max_len[$name]}" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$corpus" "${extra[@]}" \
    >"$build/fuzz-$name.log" 2>&1 || rc=$?
  echo "$rc" >"$build/fuzz-$name.rc"
}
for name in "${fuzzers[@]}"; do
  rm -f "$build/fuzz-$name.rc"
  while [ "$(jobs -rp | wc -l)" -ge "$lanes" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait
failed=()
printf '%-10s %10s %9s\n' fuzzer executions seconds
for name in "${fuzzers[@]}"; do
  if [ "$(cat "$build/fuzz-$name.rc" 2>/dev/null || echo 1)" -ne 0 ]; then failed+=("$name"); fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$name.log" | tail -n 1)
  printf '%-10s %10s %9s\n' "$name" "${runs:-?}" "$share"
done
for name in "${failed[@]}"; do
  echo "FUZZER $name FOUND A FAULT: $build/fuzz-$name.log" >&2
  tail -n 60 "$build/fuzz-$name.log" >&2
  ls "$build/findings/$name-"* >&2 2>/dev/null || true
done
[ ${#failed[@]} -eq 0 ]
