#!/usr/bin/env bash
# The cost of the sex chromosome: a run that analyses only the cross's
# chromosome 2, once as the sex chromosome (--x-chromosome 2) and once as an
# autosome, on the same simulated data (tools/simulate.py --x-chromosome 2,
# outbred founders, both cross directions), at one thread.
#
#   bench/xchromosome.sh [--build DIR] [--work DIR] [--repeat N]
#                        [--set "NAME|SIMULATOR OPTIONS"] ...
#
# Defaults: the current tree built as Release in build/opt, crosses written
# once into build/xchromosome (fixed seeds), the best of 3 runs. Prints a
# table: per set, the F2, the markers of chromosome 2, and for each way the
# wall time of the whole run (reading, correction of both chromosomes, the
# analysis of chromosome 2) and that time per marker of chromosome 2 and F2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/opt"
work="$root/build/xchromosome"
repeat=3
sets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --set) sets+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "xchromosome.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(
  "f2-400x2000|--families 40 --f2 10 --markers 2000 --length 150 --founders outbred --alleles 4 --missing 0.05 --seed 3"
  "f2-2000x500|--families 200 --f2 10 --markers 500 --length 150 --founders outbred --alleles 4 --missing 0.05 --seed 4"
)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-4}" --target originprob >/dev/null
prog="$build/originprob"

# The best wall time (seconds) of `repeat` runs of the program in the set's folder.
best() {
  local dir="$1"; shift
  local t=""
  for _ in $(seq "$repeat"); do
    local s e
    s=$(date +%s.%N)
    (cd "$dir" && "$prog" --map map.txt --pedigree pedigree.txt --genotypes markerdata.txt \
       --output out.txt --step 1 --threads 1 --quiet "$@" >/dev/null 2>&1)
    e=$(date +%s.%N)
    t=$(python3 -c "import sys; a=float(sys.argv[1]); b=float(sys.argv[2]) - float(sys.argv[3]); print(b if a == 0 or b < a else a)" "${t:-0}" "$e" "$s")
  done
  echo "$t"
}

printf "| set | F2 | markers | X run (s) | autosome run (s) | X per marker and F2 (µs) | autosome per marker and F2 (µs) | X / autosome |\n"
printf "|---|---|---|---|---|---|---|---|\n"
for entry in "${sets[@]}"; do
  name="${entry%%|*}"
  options="${entry#*|}"
  dir="$work/$name"
  if [ ! -f "$dir/map.txt" ]; then
    # shellcheck disable=SC2086
    python3 "$root/tools/simulate.py" $options --chromosomes 2 --x-chromosome 2 --no-rqtl \
      --out-dir "$dir" >/dev/null
  fi
  # The F2 of the pedigree: each family block is its count, two founders, four F1 and its F2.
  f2=$(awk 'NF == 1 { n += $1 } END { print n }' "$dir/pedigree.txt")
  markers=$(awk 'NR == 3 { print $1 }' "$dir/map.txt")
  run_x=$(best "$dir" --chromosomes 2 --x-chromosome 2)
  run_a=$(best "$dir" --chromosomes 2)
  python3 - "$name" "$f2" "$markers" "$run_x" "$run_a" <<'PY'
import sys
name, f2, markers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
run_x, run_a = float(sys.argv[4]), float(sys.argv[5])
per = lambda t: t / (f2 * markers) * 1e6
print("| %s | %d | %d | %.3f | %.3f | %.3f | %.3f | %.2f |" % (
    name, f2, markers, run_x, run_a, per(run_x), per(run_a), run_x / run_a))
PY
done
