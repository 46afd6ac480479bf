#!/usr/bin/env bash
# Runs every test: the Linux build, the sanitizer build, the Windows build
# under Wine, and short fuzzing runs. Installs what it needs first, and says
# what before it does (scripts/setup.sh --windows).
# Usage: scripts/test.sh [--jobs N]   (or JOBS=N; default: every core)
#   N is handed to every build, to ctest and to the scripts below.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/test.sh [--jobs N]   (or JOBS=N scripts/test.sh)" >&2; exit 2; }
jobs=${JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
  case $1 in
    --jobs|-j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    -h|--help) usage ;;
    *) echo "test: unknown option $1" >&2; usage ;;
  esac
done
case $jobs in
  ''|*[!0-9]*|0*) echo "test: the job count must be a whole number from 1 on, not '$jobs'" >&2; exit 2 ;;
esac
export JOBS=$jobs

echo "test: every build and test with $jobs jobs; first what they need (scripts/setup.sh --windows)" >&2
bash scripts/setup.sh --windows

step() { printf '\n== %s\n' "$*"; }

step "Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
log=build/default/ctest-summary.log
ctest --preset default -j "$jobs" | tee "$log"
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)

for extra in scripts/test-sanitize.sh scripts/test-windows.sh scripts/test-fuzz.sh; do
  step "$extra"
  bash "$extra"
done

# Every stage above stops the run on its first failure, so reaching here
# means the whole suite passed.
printf '\nsuite: %s passed, 0 failed\n' "${total:-0}"
