#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a short bounded time on its
# seed corpus. Any finding (crash, sanitizer report, timeout, memory limit)
# fails the run; its input is kept in build/fuzz/findings/.
# Usage: scripts/test-fuzz.sh [SECONDS_PER_TARGET]   (default 15; JOBS=N: N build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
jobs=${JOBS:-$(nproc)}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

findings=build/fuzz/findings
mkdir -p "$findings"
status=0
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  binary=build/fuzz/fuzz/$target
  [ -x "$binary" ] || { echo "test-fuzz: no target $target" >&2; exit 1; }
  # New inputs go to a scratch folder: the seeds in the repository stay as they are.
  scratch=$(mktemp -d)
  # Every target has its dictionary: a lost one fails the run.
  [ -f "fuzz/$target.dict" ] || { echo "test-fuzz: no dictionary fuzz/$target.dict" >&2; exit 1; }
  dict=(-dict="fuzz/$target.dict")
  echo "== $target: ${seconds}s"
  if ! "$binary" "$scratch" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" >"$findings/$target.log" 2>&1; then
    tail -n 40 "$findings/$target.log" >&2
    echo "test-fuzz: $target found a fault; input in $findings/" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$findings/$target.log" || true
  fi
  rm -rf "$scratch"
done
exit $status
