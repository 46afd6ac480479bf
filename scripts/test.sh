#!/usr/bin/env bash
# Runs every test: the Linux build, the sanitizer build, the Windows build
# under Wine, and short fuzzing runs. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --windows

step() { printf '\n== %s\n' "$*"; }

step "Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default
log=build/default/ctest-summary.log
ctest --preset default -j"$(nproc)" | tee "$log"
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)

for extra in scripts/test-sanitize.sh scripts/test-windows.sh scripts/test-fuzz.sh; do
  step "$extra"
  bash "$extra"
done

# Every stage above stops the run on its first failure, so reaching here
# means the whole suite passed.
printf '\nsuite: %s passed, 0 failed\n' "${total:-0}"
