#!/usr/bin/env bash
# vendra-post against the one-pass floors, whole processes as users run them.
# Usage: bench/run_post_bench.sh [BUILD_DIR] [--sizes "1000 10000 ..."] [--runs N]
#                                 [--lookups "100000 1000000" | --lookups ""]
# Writes a Markdown table on standard output: median wall time, time per
# element and peak memory (the kernel's accounting of the finished process)
# for vendra-post and each floor, with the ratios and the memory bound
# 2 x nest + 20 MiB; then nests of many tools and subroutines, for the
# lookups. Every floor's program is compared with vendra-post's
# byte for byte first: a floor that writes other bytes measures nothing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build/default"
sizes="1000 10000 100000 1000000"
lookups="100000 1000000"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --lookups) lookups="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
post="$build/vendra-post"
meter="$build/bench/bench_measure"
floors="simdjson rapidjson nlohmann"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure CMD ARGS...: "SECONDS KIB", the medians of $runs runs.
. "$here/median.sh"

echo "| elements | nest MiB | program | wall s | µs / element | peak MiB | bound MiB | × fastest floor |"
echo "|---:|---:|---|---:|---:|---:|---:|---:|"
for n in $sizes; do
  nest="$work/nest-$n.json"
  "$build/bench/bench_make_nest" "$n" "$nest"
  "$post" "$nest" -o "$work/post.nc"
  for f in $floors; do
    "$build/bench/bench_floor_$f" "$nest" "$work/floor.nc"
    cmp -s "$work/post.nc" "$work/floor.nc" || { echo "bench: the $f floor writes other bytes" >&2; exit 1; }
  done
  bytes=$(stat -c %s "$nest")
  bound=$(awk -v b="$bytes" 'BEGIN {printf "%.0f", 2 * b / 1048576 + 20}')
  nest_mib=$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1048576}')
  # Every program first, then the rows against the fastest floor.
  declare -A wall kib
  read -r wall[vendra-post] kib[vendra-post] < <(measure "$post" "$nest" -o "$work/post.nc")
  best=""
  for f in $floors; do
    read -r wall[$f] kib[$f] < <(measure "$build/bench/bench_floor_$f" "$nest" "$work/floor.nc")
    if [ -z "$best" ] || awk -v a="${wall[$f]}" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=${wall[$f]}; fi
  done
  for prog in vendra-post $floors; do
    awk -v n="$n" -v nm="$nest_mib" -v p="$prog" -v w="${wall[$prog]}" -v k="${kib[$prog]}" -v b="$bound" -v f="$best" \
      'BEGIN {printf "| %d | %s | %s | %.3f | %.2f | %.1f | %s | %.2f |\n", n, nm, p, w, w * 1e6 / n, k / 1024, b, w / f}'
  done
done

# Lookups: as many tools as subroutines, each subroutine called once.
if [ -n "$lookups" ]; then
  echo
  echo "| tools and subroutines | nest MiB | wall s | peak MiB | bound MiB |"
  echo "|---:|---:|---:|---:|---:|"
  for n in $lookups; do
    nest="$work/lookups-$n.json"
    "$build/bench/bench_make_nest" 0 "$nest" --tools "$n" --subroutines "$n"
    bytes=$(stat -c %s "$nest")
    read -r w k < <(measure "$post" "$nest" -o "$work/post.nc")
    awk -v n="$n" -v b="$bytes" -v w="$w" -v k="$k" \
      'BEGIN {printf "| %d | %.1f | %.3f | %.1f | %.0f |\n", n, b / 1048576, w, k / 1024, 2 * b / 1048576 + 20}'
    rm -f "$nest"
  done
fi
