#!/usr/bin/env bash
# Peak memory and wall time of the main program beside a reference binary on
# large outbred biallelic crosses, whole runs and one chromosome alone, at one
# thread and at all CPUs; the output files and consoles of both must be the
# same (exit 1 otherwise).
#
#   bench/memory.sh [--reference BINARY] [--build DIR] [--work DIR]
#                   [--set "NAME|SIMULATOR OPTIONS"] ... [--threads "1 all"]
#
# Defaults: reference /tmp/ref/originprob, current tree built as Release in
# build/opt, crosses written once into build/memory (tools/simulate.py, fixed
# seeds), and the sets below. Prints one line per set, thread count and
# choice of chromosomes: wall time and peak resident memory of both, and
# whether their files and consoles are the same.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref=/tmp/ref/originprob
build="$root/build/opt"
work="$root/build/memory"
threads="1 all"
sets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --reference) ref="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --set) sets+=("$2"); shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "memory.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(
  "f2-200x10x10000|--families 20 --f2 10 --chromosomes 10 --markers 10000 --founders outbred --alleles 2 --missing 0.02 --seed 5"
  "f2-1000x10x2000|--families 100 --f2 10 --chromosomes 10 --markers 2000 --founders outbred --alleles 2 --missing 0.02 --seed 6"
)
[ -x "$ref" ] || { echo "memory.sh: no reference binary at $ref" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${BENCH_BUILD_JOBS:-8}" >/dev/null
prog="$build/originprob"
all="$(nproc)"
status=0

# run BINARY DIR THREADS CHROMOSOMES TAG: one run under /usr/bin/time -v.
run() {
  local bin="$1" dir="$2" t="$3" chroms="$4" tag="$5" extra=()
  [ "$chroms" = all ] || extra=(--chromosomes "$chroms")
  (cd "$dir" && /usr/bin/time -v "$bin" --map map.txt --pedigree pedigree.txt \
    --genotypes markerdata.txt --output "out-$tag.txt" --step 1 --threads "$t" "${extra[@]}" \
    >"stdout-$tag.txt" 2>"stderr-$tag.txt" || true)
  local wall kb
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/stderr-$tag.txt")"
  kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/stderr-$tag.txt")"
  # The time report is not part of the program's standard error.
  sed -i '/^\tCommand being timed:/,$d' "$dir/stderr-$tag.txt"
  echo "$wall $kb"
}

for entry in "${sets[@]}"; do
  name="${entry%%|*}"
  opts="${entry#*|}"
  dir="$work/$name"
  if [ ! -s "$dir/markerdata.txt" ] || [ "$(cat "$dir/options" 2>/dev/null)" != "$opts" ]; then
    mkdir -p "$dir"
    # shellcheck disable=SC2086
    python3 "$root/tools/simulate.py" $opts --no-rqtl --out-dir "$dir" >/dev/null
    echo "$opts" >"$dir/options"
  fi
  for t in $threads; do
    [ "$t" = all ] && t="$all"
    for chroms in all 3; do
      read -r rwall rkb < <(run "$ref" "$dir" "$t" "$chroms" "ref-$t-$chroms")
      read -r nwall nkb < <(run "$prog" "$dir" "$t" "$chroms" "new-$t-$chroms")
      same=same
      for f in out stdout stderr; do
        cmp -s "$dir/$f-ref-$t-$chroms.txt" "$dir/$f-new-$t-$chroms.txt" || same="DIFFERENT($f)"
      done
      [ "$same" = same ] || status=1
      printf '%s threads=%s chromosomes=%s  reference %s s %d MB  current %s s %d MB  %s\n' \
        "$name" "$t" "$chroms" "$rwall" $((rkb / 1024)) "$nwall" $((nkb / 1024)) "$same"
    done
  done
done
exit $status
