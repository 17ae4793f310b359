#!/usr/bin/env bash
# Per-core speed of the analysis: wall time of the main program beside a
# reference binary on an outbred biallelic cross (20 families of 50 F2,
# 10 chromosomes of 2,000 markers), at one thread and at all CPUs, the two
# programs run in alternation, median of --runs; the output files and
# consoles of both must be the same (exit 1 otherwise). With --callgrind,
# besides, the instruction counts per function of both programs at one thread
# on a small cross (5 families of 10 F2, 2 chromosomes of 2,000 markers).
#
#   bench/enginespeed.sh [--reference BINARY] [--build DIR] [--work DIR]
#                        [--runs N] [--threads "1 all"] [--callgrind] [--no-wall]
#
# Defaults: reference /tmp/ref/originprob, current tree built as Release in
# build/opt, crosses written once into build/enginespeed (tools/simulate.py,
# fixed seeds), 3 runs. Wall times on a shared machine are noisy (look at the
# load averages printed); callgrind's instruction counts repeat exactly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref=/tmp/ref/originprob
build="$root/build/opt"
work="$root/build/enginespeed"
runs=3
threads="1 all"
callgrind=0
wall=1
while [ $# -gt 0 ]; do
  case "$1" in
    --reference) ref="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    --no-wall) wall=0; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "enginespeed.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$ref" ] || { echo "enginespeed.sh: no reference binary at $ref" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-4}" --target originprob >/dev/null
prog="$build/originprob"
all="$(nproc)"
status=0

# cross NAME OPTIONS...: the cross written once into $work/NAME.
cross() {
  local name="$1"; shift
  local dir="$work/$name"
  if [ ! -f "$dir/markerdata.txt" ] || [ "$root/tools/simulate.py" -nt "$dir/markerdata.txt" ]; then
    rm -rf "$dir"
    python3 "$root/tools/simulate.py" "$@" --no-rqtl --out-dir "$dir" >/dev/null
  fi
  echo "$dir"
}

# run BINARY DIR THREADS TAG: one run; prints its wall seconds.
run() {
  local bin="$1" dir="$2" t="$3" tag="$4"
  local start end
  start="$(date +%s.%N)"
  (cd "$dir" && "$bin" --map map.txt --pedigree pedigree.txt --genotypes markerdata.txt \
    --output "out-$tag.txt" --step 1 --threads "$t" >"stdout-$tag.txt" 2>"stderr-$tag.txt";
   echo $? >"status-$tag.txt") || true
  end="$(date +%s.%N)"
  python3 -c "print(f'{$end - $start:.2f}')"
}

# same DIR TAG1 TAG2: whether output file, consoles and status agree.
same() {
  local dir="$1" a="$2" b="$3" f
  for f in out stdout stderr status; do
    cmp -s "$dir/$f-$a.txt" "$dir/$f-$b.txt" || return 1
  done
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

if [ "$wall" = 1 ]; then
  dir="$(cross big --families 20 --f2 50 --chromosomes 10 --markers 2000 --founders outbred \
    --alleles 2 --missing 0.05 --seed 1)"
  echo "cross: 1,000 F2 x 10 chromosomes x 2,000 markers, outbred, 2 alleles ($dir)"
  echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-8s %12s %12s %8s  %s\n' threads "reference s" "current s" ratio "runs (reference / current)"
  for t in $threads; do
    [ "$t" = all ] && t="$all"
    r=() c=()
    for i in $(seq 1 "$runs"); do
      r+=("$(run "$ref" "$dir" "$t" "ref-$t")")
      c+=("$(run "$prog" "$dir" "$t" "cur-$t")")
      if ! same "$dir" "ref-$t" "cur-$t"; then
        echo "DIFFERS: $t threads, run $i" >&2
        status=1
      fi
    done
    mr="$(median "${r[@]}")" mc="$(median "${c[@]}")"
    printf '%-8s %12s %12s %8s  %s / %s\n' "$t" "$mr" "$mc" \
      "$(python3 -c "print(f'{$mc / $mr:.3f}')")" "${r[*]}" "${c[*]}"
  done
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if [ "$callgrind" = 1 ]; then
  command -v valgrind >/dev/null || { echo "enginespeed.sh: valgrind is not installed" >&2; exit 2; }
  dir="$(cross small --families 5 --f2 10 --chromosomes 2 --markers 2000 --founders outbred \
    --alleles 2 --missing 0.05 --seed 3)"
  echo "callgrind: 50 F2 x 2 chromosomes x 2,000 markers, one thread ($dir)"
  for who in ref cur; do
    bin="$ref"
    [ "$who" = cur ] && bin="$prog"
    (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="callgrind.$who" "$bin" \
      --map map.txt --pedigree pedigree.txt --genotypes markerdata.txt --output "out-cg-$who.txt" \
      --step 1 --threads 1 >/dev/null 2>"callgrind-log.$who")
    echo "-- $who: $(grep -o 'refs: .*' "$dir/callgrind-log.$who")"
    callgrind_annotate --auto=no --inclusive=no "$dir/callgrind.$who" |
      python3 "$root/bench/shortnames.py" 20 | sed "s/???://"
  done
  if ! cmp -s "$dir/out-cg-ref.txt" "$dir/out-cg-cur.txt"; then
    echo "DIFFERS: the output files of the callgrind runs" >&2
    status=1
  fi
fi
exit "$status"
