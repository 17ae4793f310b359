#!/usr/bin/env bash
# Speed of reading the output file: originprob-scan without permutations on the
# output of the 2,000-F2 x 36,000-SNP cross (the snp2k set of bench/bench.py:
# 40 families of 50 F2, 18 chromosomes of 2,000 markers, step 1), beside
# `wc -l` on the same file.
#
#   bench/readoutput.sh [--runs N] [--reference SCAN]
#
# Builds the Release binaries in build/bench-read, simulates the cross and its
# phenotypes and runs originprob on it once (kept in build/bench-read/data),
# then times each command N times (default 5) and prints the median wall time
# and its ratio to `wc -l`. --reference adds another originprob-scan binary
# (say the one before the reading on all cores) to the table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench-read"
data="$build/data"
runs=5
reference=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --reference) reference="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/readoutput.sh: unknown argument \"$1\" (see --help)" >&2; exit 2 ;;
  esac
done

"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF >/dev/null

simargs=(--families 40 --f2 50 --chromosomes 18 --markers 2000 --seed 110 --length 100
         --founders inbred --sexes 1 --missing 0.05 --step 1 --no-rqtl)
stamp="$data/args.txt"
wanted="${simargs[*]} $(sha256sum "$root/tools/simulate.py" | cut -c1-64)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  rm -rf "$data"
  mkdir -p "$data"
  echo "simulating the cross and running originprob on it (once)" >&2
  python3 "$root/tools/simulate.py" "${simargs[@]}" --out-dir "$data" >/dev/null
  (cd "$data" && "$build/originprob" --map map.txt --pedigree pedigree.txt --genotypes markerdata.txt \
    --step 1 --threads "$(nproc)" --quiet --output output.txt >/dev/null)
  python3 "$root/tools/simulate.py" "${simargs[@]}" --pedigree "$data/pedigree.txt" \
    --phenotypes-for "$data/output.txt" --qtl weight:3:40:1:0.5:0 --out-dir "$data/pheno" >/dev/null
  echo "$wanted" > "$stamp"
fi

out="$data/output.txt"
pheno="$data/pheno/phenotypes.csv"

# The median of `runs` wall times of a command, in seconds.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

scan() {
  "$1" "$out" --phenotypes "$pheno" --trait weight -o "$build/positions.csv"
}

cat "$out" >/dev/null  # in the page cache for every command alike
wc=$(median wc -l "$out")
echo "output file: $(du -h "$out" | cut -f1), $(wc -l < "$out") lines; $(nproc) cores; median of $runs runs"
echo
echo "| command | seconds | / wc -l |"
echo "|---|---|---|"
printf '| `wc -l` | %.3f | 1.00 |\n' "$wc"
row() {
  local t
  t=$(median scan "$2")
  printf '| %s | %.3f | %.2f |\n' "$1" "$t" "$(echo "$t / $wc" | bc -l)"
}
row '`originprob-scan` (no permutations)' "$build/originprob-scan"
if [ -n "$reference" ]; then row "\`$reference\`" "$reference"; fi
