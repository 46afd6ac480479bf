# Sourced by the whole-run benchmarks. measure CMD ARGS...: CMD run $runs
# times under $meter (bench_measure); prints the median wall time and the
# median peak memory of the runs, "SECONDS KIB". A run that exits other than
# 0 ends the benchmark. $work is the benchmark's scratch folder.
measure() {
  local i line status
  : >"$work/runs"
  for ((i = 0; i < runs; i++)); do
    line=$("$meter" "$@")
    status=${line##* }
    if [ "$status" != 0 ]; then
      echo "bench: $* exited $status" >&2
      exit 1
    fi
    echo "$line" >>"$work/runs"
  done
  local wall kib
  wall=$(cut -d' ' -f1 "$work/runs" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  kib=$(cut -d' ' -f2 "$work/runs" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
  echo "$wall $kib"
}
