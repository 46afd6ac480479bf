#!/usr/bin/env bash
# Reading a program back against writing it: vendra-post writes the program
# of a generated nest (without and with its own reading back), vendra-view
# reads it (summary and checks) and reads it with the round trip against the
# nest, each as a whole process.
# Usage: bench/run_view_bench.sh [BUILD_DIR] [--sizes "1000 ..."] [--runs N]
# Writes a Markdown table on standard output: median wall time, time per
# element and peak memory of each, and each time over vendra-post's writing
# alone (--no-checks).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build/default"
sizes="10000 100000 1000000"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
post="$build/vendra-post"
view="$build/vendra-view"
meter="$build/bench/bench_measure"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure CMD ARGS...: "SECONDS KIB", the medians of $runs runs.
. "$here/median.sh"

echo "| elements | program MiB | command | wall s | µs / element | peak MiB | × writing |"
echo "|---:|---:|---|---:|---:|---:|---:|"
for n in $sizes; do
  nest="$work/nest-$n.json"
  prog="$work/program-$n.nc"
  "$build/bench/bench_make_nest" "$n" "$nest"
  "$post" "$nest" -o "$prog"
  # The round trip must hold before its time means anything.
  "$view" "$prog" --nest "$nest" >/dev/null
  mib=$(awk -v b="$(stat -c %s "$prog")" 'BEGIN {printf "%.1f", b / 1048576}')
  read -r post_wall post_kib < <(measure "$post" "$nest" -o "$work/again.nc" --no-checks)
  read -r checked_wall checked_kib < <(measure "$post" "$nest" -o "$work/again.nc")
  read -r view_wall view_kib < <(measure "$view" "$prog")
  read -r trip_wall trip_kib < <(measure "$view" "$prog" --nest "$nest")
  for row in "vendra-post NEST -o PROGRAM --no-checks|$post_wall|$post_kib" \
             "vendra-post NEST -o PROGRAM|$checked_wall|$checked_kib" \
             "vendra-view PROGRAM|$view_wall|$view_kib" \
             "vendra-view PROGRAM --nest NEST|$trip_wall|$trip_kib"; do
    IFS='|' read -r what wall kib <<<"$row"
    awk -v n="$n" -v m="$mib" -v c="$what" -v w="$wall" -v k="$kib" -v p="$post_wall" \
      'BEGIN {printf "| %d | %s | `%s` | %.3f | %.2f | %.1f | %.2f |\n", n, m, c, w, w * 1e6 / n, k / 1024, w / p}'
  done
done
