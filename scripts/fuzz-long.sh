#!/usr/bin/env bash
# Runs the libFuzzer targets for as long as asked, on several cores, each on
# a working corpus grown from its seeds (build/fuzz/long/<target>). Stops at
# the first finding, which is kept in build/fuzz/findings/.
# Usage: scripts/fuzz-long.sh SECONDS [TARGET...]   (default: every target)
# JOBS=n sets the number of worker processes (default: cores - 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz-long.sh SECONDS [TARGET...]}
shift
jobs=${JOBS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

findings=build/fuzz/findings
mkdir -p "$findings"
for target in "${targets[@]}"; do
  binary=build/fuzz/fuzz/$target
  [ -x "$binary" ] || { echo "fuzz-long: no target $target" >&2; exit 1; }
  work=build/fuzz/long/$target
  mkdir -p "$work"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  log=$findings/$target-long.log
  echo "== $target: ${seconds}s on $jobs workers (log $log)"
  if ! "$binary" "$work" "fuzz/corpus/$target" "${dict[@]}" -fork="$jobs" \
       -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/$target-" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz-long: $target found a fault; input in $findings/" >&2
    exit 1
  fi
  # The last status line carries the number of inputs run.
  grep -E '^#[0-9]+' "$log" | tail -n 1
done
