#!/usr/bin/env bash
# vendra-post against its one-pass floors, whole processes as users run them,
# each command and its floor in the same rounds (A B A B ..., `sync` before
# every run: bench/median.sh).
# Usage: bench/run_post_bench.sh [BUILD_DIR] [--sizes "10000 ..."] [--runs N]
#                                 [--lookups "100000 1000000" | --lookups ""]
#                                 [--one-core "100000 1000000" | --one-core ""]
# Writes Markdown tables on standard output:
#  1. the benchmark nests (hits of two tools, max_blocks 2^31 - 1) against the
#     simdjson floor, which writes the same program byte for byte (checked
#     first: a floor that writes other bytes measures nothing);
#  2. nests shaped like a real job (bench_make_nest --job: variant 14030, the
#     default max_blocks, every element kind and tool shape, index angles)
#     against bench_floor_job, which reads every value of the nest once and
#     writes a block per element;
#  3. nests of as many tools as subroutines against the same floor;
#  4. on one core (taskset -c 0): the default run against --no-checks.
# Each row: the medians of wall time and peak memory (the kernel's accounting
# of the finished process), time per element, the median of the rounds'
# ratios with their lowest and highest, the memory bound 2 x nest + 20 MiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build/default"
sizes="10000 100000 1000000"
lookups="100000 1000000"
one_core="100000 1000000"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --lookups) lookups="$2"; shift 2 ;;
    --one-core) one_core="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
post="$build/vendra-post"
meter="$build/bench/bench_measure"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/median.sh"

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds."
echo

# row LABEL N NEST: vendra-post (A) against the floor (B) on NEST.
row() {
  local label=$1 n=$2 nest=$3 bytes aw ak bw bk r lo hi
  bytes=$(stat -c %s "$nest")
  read -r aw ak bw bk r lo hi < <(versus)
  awk -v l="$label" -v n="$n" -v b="$bytes" -v aw="$aw" -v ak="$ak" -v bw="$bw" -v bk="$bk" \
      -v r="$r" -v lo="$lo" -v hi="$hi" 'BEGIN {
    printf "| %s | %.1f | %.3f | %.2f | %.1f | %.3f | %.1f | %.2f (%.2f–%.2f) | %.0f |\n",
      l, b / 1048576, aw, n ? aw * 1e6 / n : 0, ak / 1024, bw, bk / 1024, r, lo, hi, 2 * b / 1048576 + 20 }'
}
# job_row N COUNT NAME FLAGS...: vendra-post against bench_floor_job on the
# nest of `bench_make_nest COUNT NEST FLAGS...`.
job_row() {
  local n=$1 count=$2 nest="$work/$3-$1.json"
  shift 3
  "$build/bench/bench_make_nest" "$count" "$nest" "$@"
  A=("$post" "$nest" -o "$work/post.nc")
  B=("$build/bench/bench_floor_job" "$nest" "$work/floor.nc")
  row "$n" "$n" "$nest"
  rm -f "$nest"
}
head_row() {
  echo "| $1 | nest MiB | vendra-post s | µs / element | peak MiB | floor s | floor peak MiB | × floor (low–high) | bound MiB |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
}

[ -n "$sizes" ] && { echo "Benchmark nests (two tools, max_blocks 2^31 - 1), against the simdjson floor:"; echo; head_row elements; }
for n in $sizes; do
  nest="$work/nest-$n.json"
  "$build/bench/bench_make_nest" "$n" "$nest"
  "$post" "$nest" -o "$work/post.nc" 2>/dev/null
  "$build/bench/bench_floor_simdjson" "$nest" "$work/floor.nc"
  cmp -s "$work/post.nc" "$work/floor.nc" || { echo "bench: the simdjson floor writes other bytes" >&2; exit 1; }
  A=("$post" "$nest" -o "$work/post.nc")
  B=("$build/bench/bench_floor_simdjson" "$nest" "$work/floor.nc")
  row "$n" "$n" "$nest"
  rm -f "$nest"
done

[ -n "$sizes" ] && { echo; echo "Job-shaped nests (variant 14030, default max_blocks, ten tools), against bench_floor_job:"; echo; head_row elements; }
for n in $sizes; do job_row "$n" "$n" job --job; done

if [ -n "$lookups" ]; then
  echo
  echo "As many tools as subroutines, each subroutine called once, against bench_floor_job:"
  echo
  head_row "tools and subroutines"
  for n in $lookups; do job_row "$n" 0 lookups --tools "$n" --subroutines "$n"; done
fi

if [ -n "$one_core" ]; then
  echo
  echo "One core (taskset -c 0): the default run (A) against --no-checks (B):"
  echo
  echo "| nest | elements | default s | peak MiB | --no-checks s | peak MiB | × --no-checks (low–high) |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for family in bench job; do
    for n in $one_core; do
      nest="$work/$family-$n.json"
      if [ "$family" = job ]; then
        "$build/bench/bench_make_nest" "$n" "$nest" --job
      else
        "$build/bench/bench_make_nest" "$n" "$nest"
      fi
      A=(taskset -c 0 "$post" "$nest" -o "$work/post.nc")
      B=(taskset -c 0 "$post" "$nest" -o "$work/post.nc" --no-checks)
      read -r aw ak bw bk r lo hi < <(versus)
      awk -v f="$family" -v n="$n" -v aw="$aw" -v ak="$ak" -v bw="$bw" -v bk="$bk" -v r="$r" -v lo="$lo" -v hi="$hi" \
        'BEGIN {printf "| %s | %d | %.3f | %.1f | %.3f | %.1f | %.2f (%.2f–%.2f) |\n", f, n, aw, ak / 1024, bw, bk / 1024, r, lo, hi}'
      rm -f "$nest"
    done
  done
fi
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)."
