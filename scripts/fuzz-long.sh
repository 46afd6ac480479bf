#!/usr/bin/env bash
# Runs the libFuzzer targets for as long as asked, one fuzzing process per
# core, all on a working corpus grown from the seeds (build/fuzz/long/<target>).
# Prints the inputs run; any finding fails the run and its input is kept in
# build/fuzz/findings/.
# Usage: scripts/fuzz-long.sh SECONDS [TARGET...]   (default: every target)
# JOBS=n sets the number of processes (default: cores - 1).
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

root=$PWD
findings=$root/build/fuzz/findings
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
  binary=$root/build/fuzz/fuzz/$target
  [ -x "$binary" ] || { echo "fuzz-long: no target $target" >&2; exit 1; }
  work=$root/build/fuzz/long/$target
  logs=$root/build/fuzz/long-logs/$target
  mkdir -p "$work"
  rm -rf "$logs" && mkdir -p "$logs"
  [ -f "$root/fuzz/$target.dict" ] || { echo "fuzz-long: no dictionary fuzz/$target.dict" >&2; exit 1; }
  dict=(-dict="$root/fuzz/$target.dict")
  echo "== $target: ${seconds}s on $jobs processes (logs in $logs)"
  # Each process writes its log (fuzz-N.log) in the folder it starts in.
  (cd "$logs" && "$binary" "$work" "$root/fuzz/corpus/$target" "${dict[@]}" \
     -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" -timeout=10 \
     -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
     >/dev/null 2>&1) || true
  runs=$(grep -h 'stat::number_of_executed_units' "$logs"/fuzz-*.log |
         awk '{ n += $2 } END { print n + 0 }')
  finding='^==[0-9]+==.*ERROR|^SUMMARY: |runtime error|fuzz finding|ALARM: working on the last Unit'
  if grep -q -E "$finding" "$logs"/fuzz-*.log 2>/dev/null; then
    { grep -h -A 30 -E "$finding" "$logs"/fuzz-*.log || true; } | head -n 60 >&2 || true
    echo "fuzz-long: $target found a fault after $runs inputs; input in $findings/" >&2
    status=1
  else
    echo "$target: $runs inputs run, no finding"
  fi
done
exit $status
