#!/usr/bin/env bash
# Byte comparison of the current tree's program with a reference binary on a
# varied set of inputs: the output file, standard output and standard error
# of every run must be identical.
#
#   bench/identical.sh [--reference BINARY] [--build DIR] [--work DIR] [--jobs N] [--no-build]
#
# Defaults: reference binary build/opt-ref/originprob (build it from the
# commit to compare with, e.g. scripts/build.sh build/opt-ref
# -DCMAKE_BUILD_TYPE=Release), current tree built as Release in build/opt,
# inputs and results in build/opt-ref/identical. The inputs are written once
# with tools/simulate.py (fixed seeds); the reference results are made once
# per input and kept. Exits 1 when any run differs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref="$root/build/opt-ref/originprob"
build="$root/build/opt"
work="$root/build/opt-ref/identical"
jobs="$(nproc)"
dobuild=1
while [ $# -gt 0 ]; do
  case "$1" in
    --reference) ref="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-build) dobuild=0; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "identical.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$ref" ] || { echo "identical.sh: no reference binary at $ref" >&2; exit 2; }
ref="$(realpath "$ref")"
mkdir -p "$build" "$work"
build="$(realpath "$build")"
work="$(realpath "$work")"

if [ "$dobuild" = 1 ]; then
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
prog="$build/originprob"

sim="$root/tools/simulate.py"
data="$work/data"
mkdir -p "$data"

# name | simulator options (the step is among them)
cases=(
  "inb-1s-m0-a|--families 3 --f2 20 --chromosomes 3 --markers 60 --seed 11"
  "inb-1s-m01-b|--families 3 --f2 20 --chromosomes 3 --markers 60 --missing 0.1 --seed 12"
  "inb-1s-m03-c|--families 3 --f2 20 --chromosomes 3 --markers 60 --missing 0.3 --seed 13"
  "inb-2s-m01-d|--families 3 --f2 20 --chromosomes 3 --markers 60 --sexes 2 --missing 0.1 --seed 14"
  "inb-2s-m03-e|--families 2 --f2 15 --chromosomes 2 --markers 40 --sexes 2 --missing 0.3 --seed 15 --step 2.5"
  "out-1s-m0-f|--families 3 --f2 20 --chromosomes 3 --markers 60 --founders outbred --seed 16"
  "out-1s-m01-g|--families 3 --f2 20 --chromosomes 3 --markers 60 --founders outbred --missing 0.1 --seed 17"
  "out-1s-m03-h|--families 3 --f2 20 --chromosomes 3 --markers 60 --founders outbred --missing 0.3 --seed 18"
  "out-2s-m0-i|--families 3 --f2 20 --chromosomes 3 --markers 60 --founders outbred --sexes 2 --seed 19"
  "out-2s-m01-j|--families 3 --f2 20 --chromosomes 3 --markers 60 --founders outbred --sexes 2 --missing 0.1 --alleles 2 --seed 20"
  "out-2s-m03-k|--families 3 --f2 20 --chromosomes 3 --markers 60 --founders outbred --sexes 2 --missing 0.3 --alleles 3 --divergence 0.3 --seed 21"
  "out-1s-low-l|--families 2 --f2 10 --chromosomes 2 --markers 30 --founders outbred --alleles 2 --divergence 0 --missing 0.1 --seed 22 --step 0.5"
  "out-shuf-m|--families 2 --f2 10 --chromosomes 4 --markers 25 --founders outbred --missing 0.1 --shuffle-columns --seed 23"
  "small-n|--families 2 --f2 10 --chromosomes 2 --markers 8 --length 80 --founders outbred --missing 0.1 --seed 7"
  "long-o|--families 1 --f2 4 --chromosomes 1 --markers 120 --length 5000 --missing 0.1 --seed 24"
  "medium|--families 10 --f2 50 --chromosomes 5 --markers 200 --missing 0.05 --seed 101"
  "medium-out|--families 10 --f2 50 --chromosomes 5 --markers 200 --founders outbred --sexes 2 --missing 0.1 --seed 25"
  "dense|--families 2 --f2 25 --chromosomes 3 --markers 2000 --missing 0.05 --step 0.5 --seed 102"
)

names=()
for c in "${cases[@]}"; do
  name="${c%%|*}"; opts="${c#*|}"
  names+=("$name")
  if [ ! -f "$data/$name/answers.txt" ]; then
    # shellcheck disable=SC2086
    python3 "$sim" $opts --no-rqtl --out-dir "$data/$name" >/dev/null
  fi
done

# Fixed inputs: the bundled example and the analysis fixtures.
fixture() {  # name, answers, files...
  local name="$1" answers="$2"; shift 2
  if [ ! -f "$data/$name/answers.txt" ]; then
    mkdir -p "$data/$name"
    cp "$@" "$data/$name/"
    printf '%b' "$answers" >"$data/$name/answers.txt"
  fi
  names+=("$name")
}
fixture example "$(cat "$root/examples/answers.txt")\n" \
  "$root/examples/map.txt" "$root/examples/pedigree.txt" "$root/examples/markerdata.txt"
fd="$root/tests/data/analysis"
fixture fix-inbred "10\n1\ninbred.map\ninbred.ped\ninbred.dat\nout.txt\n" \
  "$fd/inbred.map" "$fd/inbred.ped" "$fd/inbred.dat"
fixture fix-inbred66 "10\n1\ninbred.map\ninbred.ped\ninbred66.dat\nout.txt\n" \
  "$fd/inbred.map" "$fd/inbred.ped" "$fd/inbred66.dat"
fixture fix-inbred-step3 "3\n1\ninbred.map\ninbred.ped\ninbred.dat\nout.txt\n" \
  "$fd/inbred.map" "$fd/inbred.ped" "$fd/inbred.dat"

# Simulated crosses whose chromosomes start off the grid (first marker at 2.7 cM
# on one sex map, 1.35 cM on the other), so that grid positions lie before the
# first marker: stop-marker codes and the memo test of the scan.
offgrid() {  # name, source case
  local name="$1" src="$2"
  if [ ! -f "$data/$name/answers.txt" ]; then
    mkdir -p "$data/$name"
    cp "$data/$src"/* "$data/$name/"
    sed -E -i 's/^1 0\.0 /1 2.7 /; s/^2 0\.0 /2 1.35 /' "$data/$name/map.txt"
  fi
  names+=("$name")
}
offgrid offgrid-out-1s out-1s-m01-g
offgrid offgrid-inb-2s inb-2s-m01-d
offgrid offgrid-out-2s out-2s-m03-k
offgrid offgrid-low out-1s-low-l

# Runs binary $1 on input $2 into result directory $3: output file, stdout,
# stderr and exit status.
runone() {
  local bin="$1" name="$2" out="$3"
  local tmp
  tmp="$(mktemp -d)"
  cp "$data/$name"/* "$tmp/"
  local outname
  outname="$(sed -n 6p "$tmp/answers.txt")"
  rm -f "$tmp/$outname"
  local rc=0
  (cd "$tmp" && "$bin" <answers.txt >stdout.txt 2>stderr.txt) || rc=$?
  mkdir -p "$out"
  echo "$rc" >"$out/rc"
  mv "$tmp/stdout.txt" "$out/stdout"
  mv "$tmp/stderr.txt" "$out/stderr"
  if [ -f "$tmp/$outname" ]; then mv "$tmp/$outname" "$out/output"; else : >"$out/output.missing"; fi
  rm -rf "$tmp"
}
export -f runone
export data

refres="$work/reference"
curres="$work/current"
rm -rf "$curres"
todo=()
for n in "${names[@]}"; do
  [ -f "$refres/$n/rc" ] || todo+=("$n")
done
if [ ${#todo[@]} -gt 0 ]; then
  printf '%s\n' "${todo[@]}" | xargs -P "$jobs" -I{} bash -c 'runone "$0" {} "$1/{}"' "$ref" "$refres"
fi
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'runone "$0" {} "$1/{}"' "$prog" "$curres"

bad=0
for n in "${names[@]}"; do
  ok=1
  for f in rc stdout stderr output output.missing; do
    if [ -e "$refres/$n/$f" ] || [ -e "$curres/$n/$f" ]; then
      if ! cmp -s "$refres/$n/$f" "$curres/$n/$f"; then
        echo "DIFFERS: $n: $f"
        cmp "$refres/$n/$f" "$curres/$n/$f" 2>&1 | head -1 || true
        ok=0
      fi
    fi
  done
  if [ "$ok" = 1 ]; then echo "identical: $n ($(wc -c <"$curres/$n/output" 2>/dev/null || echo 0) bytes)"; else bad=1; fi
done
if [ "$bad" = 1 ]; then echo "identical.sh: outputs differ" >&2; exit 1; fi
echo "identical.sh: all ${#names[@]} inputs byte-identical"
