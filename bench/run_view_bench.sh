#!/usr/bin/env bash
# vendra-view against its reading floor (bench_floor_read: read the file,
# split words, parse numbers with from_chars, count the blocks of each
# station and their box), each command and the floor in the same rounds
# (A B A B ..., `sync` before every run: bench/median.sh).
# Usage: bench/run_view_bench.sh [BUILD_DIR] [--sizes "10000 ..."] [--runs N]
#                                 [--families "bench job"]
# Programs: vendra-post's of the benchmark nests (bench_make_nest N) and of
# the job-shaped nests (--job). Commands: the summary and checks, the round
# trip against the nest (--nest), the picture (--plot). Each row: medians of
# wall time and peak memory, the median of the rounds' ratios to the floor
# with their lowest and highest.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build/default"
sizes="10000 100000 1000000"
families="bench job"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --families) families="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
post="$build/vendra-post"
view="$build/vendra-view"
meter="$build/bench/bench_measure"
floor="$build/bench/bench_floor_read"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/median.sh"
# A program with findings is exit 1: what is timed is the reading, not the verdict.
ok="0 1"

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds."
echo
echo "| nest | elements | program MiB | command | wall s | µs / element | peak MiB | floor s | × floor (low–high) |"
echo "|---|---:|---:|---|---:|---:|---:|---:|---:|"
for family in $families; do
  for n in $sizes; do
    nest="$work/nest-$n.json"
    prog="$work/program-$n.nc"
    if [ "$family" = job ]; then
      "$build/bench/bench_make_nest" "$n" "$nest" --job
    else
      "$build/bench/bench_make_nest" "$n" "$nest"
    fi
    "$post" "$nest" -o "$prog" --no-checks 2>/dev/null
    mib=$(awk -v b="$(stat -c %s "$prog")" 'BEGIN {printf "%.1f", b / 1048576}')
    B=("$floor" "$prog")
    for what in summary nest plot; do
      case $what in
        summary) A=("$view" "$prog"); label="vendra-view PROGRAM" ;;
        nest) A=("$view" "$prog" --nest "$nest"); label="vendra-view PROGRAM --nest NEST" ;;
        plot) A=("$view" "$prog" --plot "$work/page.html"); label="vendra-view PROGRAM --plot PAGE" ;;
      esac
      "${A[@]}" >/dev/null 2>&1 || [ $? = 1 ] || { echo "bench: ${A[*]} failed" >&2; exit 1; }
      read -r aw ak bw bk r lo hi < <(versus)
      extra=""
      [ $what = plot ] && extra=" (page $(awk -v b="$(stat -c %s "$work/page.html")" 'BEGIN {printf "%.1f", b / 1048576}') MiB)"
      awk -v f="$family" -v n="$n" -v m="$mib" -v c="$label" -v x="$extra" -v aw="$aw" -v ak="$ak" -v bw="$bw" -v r="$r" -v lo="$lo" -v hi="$hi" \
        'BEGIN {printf "| %s | %d | %s | `%s`%s | %.3f | %.2f | %.1f | %.3f | %.2f (%.2f–%.2f) |\n", f, n, m, c, x, aw, aw * 1e6 / n, ak / 1024, bw, r, lo, hi}'
    done
    rm -f "$nest" "$prog"
  done
done
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)."
