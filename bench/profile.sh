#!/usr/bin/env bash
# Profiles one benchmark dataset (default: small) with callgrind, and with perf:
# perf stat where the kernel lets perf count instructions, perf record always.
#
#   bench/profile.sh [DATASET]
#
# Writes build/bench/profile/callgrind.out.DATASET and, with perf,
# build/bench/profile/perf.DATASET.data; prints the functions with the most
# instructions (self and inclusive) and perf's instruction and cycle counts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
dataset="${1:-small}"
out="$build/profile"

extra=()
command -v valgrind >/dev/null 2>&1 || extra+=(valgrind)
"$root/scripts/install-deps.sh" "${extra[@]}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-g >/dev/null
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-8}" >/dev/null
python3 "$root/bench/bench.py" --generate-only --work-dir "$build" "$dataset" >/dev/null
data="$build/data/$dataset"
mkdir -p "$out"
cd "$data"

echo "== callgrind ($dataset) =="
rm -f "$out/callgrind.out.$dataset"
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out.$dataset" \
  "$build/originprob" <answers.txt >/dev/null 2>"$out/callgrind.log.$dataset"
grep -E 'Collected|refs' "$out/callgrind.log.$dataset" || true
echo "-- self --"
callgrind_annotate --auto=no --inclusive=no "$out/callgrind.out.$dataset" | python3 "$root/bench/shortnames.py" 25
echo "-- inclusive --"
callgrind_annotate --auto=no --inclusive=yes "$out/callgrind.out.$dataset" |
  python3 "$root/bench/shortnames.py" --inclusive 25

if command -v perf >/dev/null 2>&1 && perf stat -x, -e instructions true 2>&1 | grep -q '^[0-9]'; then
  echo "== perf stat ($dataset) =="
  perf stat -e instructions,cycles,cache-misses,branch-misses "$build/originprob" <answers.txt \
    >/dev/null 2>"$out/perf-stat.$dataset" || true
  grep -vE '^\s*$' "$out/perf-stat.$dataset" | grep -v 'Discretization' | tail -n 12
else
  echo "== perf stat: hardware counters are not available here =="
fi
if command -v perf >/dev/null 2>&1; then
  # Without hardware counters perf samples on the CPU clock, which still shows where time goes.
  echo "== perf record ($dataset) =="
  perf record -q -g -o "$out/perf.$dataset.data" "$build/originprob" <answers.txt >/dev/null 2>&1 || true
  perf report -i "$out/perf.$dataset.data" --stdio --no-children 2>/dev/null | grep -E '^ +[0-9.]+%' | head -25
fi
