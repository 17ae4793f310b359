#!/usr/bin/env bash
# Benchmark of originprob-import on a SNP-chip cross: 2,000 F2 (40 families
# of 50) x 36,000 SNPs (18 chromosomes of 2,000), simulated by
# tools/simulate.py with text ids and written as a PLINK binary file set by
# plink1.9. Times the conversion from .bed and its peak memory (GNU time -v)
# and sets them against the targets: under 10 s, and a peak resident memory
# within twice the size of the genotype file written.
#
#   bench/import.sh [--runs N]
#
# Builds a Release binary in build/bench-import (at most 8 compile jobs,
# BENCH_BUILD_JOBS to change that), installs plink1.9 and GNU time when
# missing, and keeps the cross in build/bench-import/data (made again only
# when it is missing or the simulator has changed). The converted files of
# the last run stay in build/bench-import/data/conv.*. A last run keeps
# chromosome 18 as the sex chromosome (--x-chromosome 18), so that the cost of
# its checks (sexes, the calls of males) shows beside the plain conversion.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench-import"
data="$build/data"
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/import.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

extra=()
[ -x /usr/bin/time ] || extra+=(time)
command -v plink1.9 >/dev/null 2>&1 || extra+=(plink1.9)
"$root/scripts/install-deps.sh" libhts-dev pkg-config "${extra[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF >/dev/null
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-8}" --target originprob-import >/dev/null

# The cross: simulated, its genotype rows turned into .ped rows as they are
# read (text ids: LW_F0_n and MS_F0_n for the founders of lines 1 and 2, F1_n,
# F2_n), then made binary by plink1.9.
mkdir -p "$data"
stamp="$data/simulator.sha256"
if [ ! -f "$data/cross.bed" ] || ! sha256sum --status -c "$stamp" 2>/dev/null; then
  rm -rf "$data/sim"
  echo "simulating 40 families x 50 F2, 18 chromosomes x 2,000 markers ..."
  python3 "$root/tools/simulate.py" --families 40 --f2 50 --chromosomes 18 --markers 2000 --length 100 \
    --missing 0.02 --seed 22 --no-rqtl --out-dir "$data/sim" >/dev/null
  python3 - "$data" <<'PY'
import os, sys
d = sys.argv[1]
sim = os.path.join(d, "sim")
lines = open(os.path.join(sim, "map.txt")).read().split("\n")
k, m = (int(x) for x in lines[0].split())
with open(os.path.join(d, "cross.map"), "w") as out:
    for c in range(k):
        cols = lines[1 + c].split()[1:]
        total = 0.0
        for col, dist in zip(cols, lines[1 + k + c].split()[1:]):
            total += float(dist)
            out.write("%d snp%s %r %d\n" % (c + 1, col, total, int(total * 1e6) + 1))
rows = {}
for line in open(os.path.join(sim, "pedigree.txt")):
    f = line.split()
    if len(f) >= 5:
        rows[f[0]] = f[:5]
def name(i):
    r = rows[i]
    if r[1] == "0" and r[2] == "0":
        return ("LW_F0_" if r[4] == "1" else "MS_F0_") + i
    g = rows[r[2]]
    return ("F1_" if g[1] == "0" else "F2_") + i
with open(os.path.join(d, "lines.csv"), "w") as li:
    li.write("id,line\n")
    for i, r in rows.items():
        if r[1] == "0" and r[2] == "0":
            li.write("%s,%s\n" % (name(i), r[4]))
with open(os.path.join(sim, "markerdata.txt")) as g, open(os.path.join(d, "cross.ped"), "w") as out:
    for line in g:
        i, rest = line.split(" ", 1)
        r = rows[i]
        parent = lambda p: name(p) if p != "0" else "0"
        out.write("cross %s %s %s %s -9 %s" % (name(i), parent(r[2]), parent(r[1]), r[3], rest))
PY
  plink1.9 --file "$data/cross" --make-bed --out "$data/cross" >/dev/null
  rm -f "$data/cross.ped" "$data/sim/markerdata.txt"
  sha256sum "$root/tools/simulate.py" > "$stamp"
fi

bin="$build/originprob-import"
walls=()
peak=0
for ((r = 1; r <= runs; r++)); do
  report="$data/time-$r.txt"
  (cd "$data" && /usr/bin/time -v "$bin" --bfile cross --lines lines.csv --out conv >"$data/stdout.txt" 2>"$report")
  wall="$(grep 'Elapsed (wall clock)' "$report" | awk '{print $NF}')"
  rss="$(grep 'Maximum resident set size' "$report" | awk '{print $NF}')"
  walls+=("$wall")
  [ "$rss" -gt "$peak" ] && peak="$rss"
  echo "run $r: $wall wall, $((rss / 1024)) MB peak resident"
done

python3 - "$data" "$peak" "${walls[@]}" <<'PY'
import os, statistics, sys
d, peak, walls = sys.argv[1], int(sys.argv[2]) * 1024, sys.argv[3:]
def seconds(t):
    parts = [float(x) for x in t.split(":")]
    return sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
wall = statistics.median(seconds(w) for w in walls)
size = os.path.getsize(os.path.join(d, "conv.genotypes"))
bed = os.path.getsize(os.path.join(d, "cross.bed"))
print(open(os.path.join(d, "stdout.txt")).readline().strip())
print(".bed %.1f MB; genotype file written %.1f MB" % (bed / 1e6, size / 1e6))
print("median wall %.2f s (target < 10 s: %s)" % (wall, "met" if wall < 10 else "missed"))
print("peak resident %.1f MB = %.2f x the genotype file (target <= 2: %s)"
      % (peak / 1e6, peak / size, "met" if peak <= 2 * size else "missed"))
PY

report="$data/time-x.txt"
(cd "$data" && /usr/bin/time -v "$bin" --bfile cross --lines lines.csv --x-chromosome 18 --out convx \
  >"$data/stdout-x.txt" 2>"$report")
wall="$(grep 'Elapsed (wall clock)' "$report" | awk '{print $NF}')"
rss="$(grep 'Maximum resident set size' "$report" | awk '{print $NF}')"
echo "with --x-chromosome 18 (chromosome 18 kept as the X): $wall wall, $((rss / 1024)) MB peak resident"
