# Sourced by the whole-run benchmarks. $meter is bench_measure, $runs the
# number of rounds, $work the benchmark's scratch folder.
#
# versus: runs the command in the array A and the one in B in turns, A B A B
# ..., $runs rounds, with `sync` before each run so that neither pays for the
# other's writing; a run that exits with a status not in $ok (default "0")
# ends the benchmark. Prints
# "A_SECONDS A_KIB B_SECONDS B_KIB RATIO LOW HIGH": the median wall time and
# peak memory of each, and the median, lowest and highest of the rounds'
# ratios A / B. The ratio of one round compares runs made seconds apart, so
# that a shared machine's load weighs on both alike.
run_once() {
  local line status
  sync
  line=$("$meter" "$@")
  status=${line##* }
  case " ${ok:-0} " in *" $status "*) ;; *)
    echo "bench: $* exited $status" >&2
    exit 1 ;;
  esac
  echo "$line"
}

versus() {
  local i a b
  : >"$work/rounds"
  for ((i = 0; i < runs; i++)); do
    a=$(run_once "${A[@]}")
    b=$(run_once "${B[@]}")
    echo "$a $b" >>"$work/rounds"
  done
  awk '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { n++; aw[n] = $1; ak[n] = $2; bw[n] = $4; bk[n] = $5; r[n] = $1 / $4
      if (n == 1 || r[n] < lo) lo = r[n]; if (n == 1 || r[n] > hi) hi = r[n] }
    END { printf "%.6f %d %.6f %d %.3f %.3f %.3f\n", median(aw, n), median(ak, n), median(bw, n), median(bk, n), median(r, n), lo, hi }
  ' "$work/rounds"
}
