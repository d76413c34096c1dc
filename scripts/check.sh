#!/usr/bin/env bash
# The inner loop: the format of the files changed since main (or since the
# given revision), an incremental Debug build through ccache, and the fast
# tests (label "unit": virtual time, no pty, no window). A minute or less once
# the first build is done; scripts/test.sh remains what CI runs.
#   bash scripts/check.sh [REVISION]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/deps.sh --dev

base=${1:-$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)}
printf '=== format of the files changed since %s ===\n' "$(git rev-parse --short "$base")"
mapfile -t changed < <({
  git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h'
} | sort -u)
if [ ${#changed[@]} -gt 0 ]; then
  if ! clang-format --dry-run --Werror "${changed[@]}"; then
    echo "FORMAT CHECK FAILED: run clang-format -i on the files above" >&2
    exit 1
  fi
fi

printf '=== incremental build (preset dev) ===\n'
[ -f build/dev/CMakeCache.txt ] || cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"

printf '=== unit tests ===\n'
QT_QPA_PLATFORM=offscreen ctest --preset dev
