#!/usr/bin/env bash
# Byte comparison of the current tree's program with a reference binary on a
# varied set of inputs: the output file, standard output, standard error and
# exit status of every run must be identical, at every thread count.
#
#   bench/identical.sh [--reference BINARY] [--build DIR] [--work DIR] [--jobs N] [--no-build]
#                      [--threads "1 2 7 all"] [--bench-sets] [--bench-set NAME ...]
#
# Defaults: reference binary build/opt-ref/originprob (build it from the
# commit to compare with, e.g. scripts/build.sh build/opt-ref
# -DCMAKE_BUILD_TYPE=Release), current tree built as Release in build/opt,
# inputs and results in build/opt-ref/identical. The inputs are written once
# with tools/simulate.py (fixed seeds); the reference results are made once
# per input and kept (made anew when the reference binary changes). The
# reference runs once per input: with --threads 1 when its --help lists that
# option, otherwise as it is. The current program runs at each count of
# --threads (default 1, 2, 7 and all CPUs): with --threads N when its --help
# lists it, otherwise confined to N CPUs by taskset. --bench-sets adds the
# datasets of bench/run.sh (the SNP-chip crosses among them: large, run one at
# a time); --bench-set NAME adds one of them. They are taken from
# build/bench/data when bench/run.sh wrote them there, otherwise written there.
# Exits 1 when any run differs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref="$root/build/opt-ref/originprob"
build="$root/build/opt"
work="$root/build/opt-ref/identical"
jobs="$(nproc)"
dobuild=1
threads="1 2 7 all"
benchsets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --reference) ref="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-build) dobuild=0; shift ;;
    --threads) threads="$2"; shift 2 ;;
    --bench-sets) benchsets+=(all); shift ;;
    --bench-set) benchsets+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) echo "identical.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$ref" ] || { echo "identical.sh: no reference binary at $ref" >&2; exit 2; }
ref="$(realpath "$ref")"
mkdir -p "$build" "$work"
build="$(realpath "$build")"
work="$(realpath "$work")"

if [ "$dobuild" = 1 ]; then
  # At most eight compile jobs (BENCH_BUILD_JOBS): the machine is shared.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "${BENCH_BUILD_JOBS:-8}" >/dev/null
fi
prog="$build/originprob"
[ -x "$prog" ] || { echo "identical.sh: no program at $prog" >&2; exit 2; }

# The CPUs this script may run on, and the thread counts asked for.
cpulist="$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')"
read -r -a cpuarr <<<"$cpulist"
counts=()
for t in $threads; do
  [ "$t" = all ] && t="${#cpuarr[@]}"
  case "$t" in ''|*[!0-9]*|0) echo "identical.sh: bad thread count $t" >&2; exit 2 ;; esac
  case " ${counts[*]:-} " in *" $t "*) ;; *) counts+=("$t") ;; esac
done
[ ${#counts[@]} -gt 0 ] || { echo "identical.sh: no thread count given" >&2; exit 2; }

# Does the binary's --help list --threads? An older binary has no options and
# answers with its dialogue: no input, in a scratch directory.
lists_threads() {
  local scratch text
  scratch="$(mktemp -d)"
  text="$(cd "$scratch" && timeout 60 "$1" --help </dev/null 2>&1)" || true
  rm -rf "$scratch"
  [[ "$text" == *--threads* ]]
}
# How to give binary $1 the thread count $2: opt:N (--threads N) or cpus:LIST (taskset).
threadsetting() {
  if lists_threads "$1"; then
    echo "opt:$2"
  else
    local list
    list="$(IFS=,; echo "${cpuarr[*]:0:$2}")"
    echo "cpus:$list"
  fi
}
refsetting=""
lists_threads "$ref" && refsetting="opt:1"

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
  "fine-out|--families 2 --f2 20 --chromosomes 2 --markers 150 --founders outbred --sexes 2 --missing 0.1 --step 0.1 --seed 26"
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

# The datasets of bench/run.sh, from build/bench/data (written there when missing).
# Their outputs are large: results keep the output's checksum instead of the file.
benchnames=()
if [ ${#benchsets[@]} -gt 0 ]; then
  while IFS= read -r line; do
    benchnames+=("${line%%:*}")
  done < <(python3 "$root/bench/bench.py" --generate-only --work-dir "$root/build/bench" \
             "${benchsets[@]}" | grep -v '^[^:]*:$')
  [ ${#benchnames[@]} -gt 0 ] || { echo "identical.sh: the benchmark datasets could not be written" >&2; exit 2; }
fi
benchdata="$root/build/bench/data"

# Runs binary $1 (thread setting $2: empty, opt:N or cpus:LIST) on the input in
# directory $3 into result directory $4: output file, stdout, stderr and exit
# status. With $5 = link, the input files are linked rather than copied and
# the output is kept as its checksum.
runone() {
  local bin="$1" setting="$2" dir="$3" out="$4" mode="${5:-copy}"
  local tmp cmd=("$bin")
  case "$setting" in
    opt:*) cmd=("$bin" --threads "${setting#opt:}") ;;
    cpus:*) cmd=(taskset -c "${setting#cpus:}" "$bin") ;;
  esac
  tmp="$(mktemp -d)"
  if [ "$mode" = link ]; then
    cp "$dir/answers.txt" "$tmp/"
    local f
    for f in $(sed -n 3,5p "$dir/answers.txt"); do ln -s "$dir/$f" "$tmp/$f"; done
  else
    cp "$dir"/* "$tmp/"
  fi
  local outname
  outname="$(sed -n 6p "$tmp/answers.txt")"
  rm -f "$tmp/$outname"
  local rc=0
  (cd "$tmp" && "${cmd[@]}" <answers.txt >stdout.txt 2>stderr.txt) || rc=$?
  rm -rf "$out"
  mkdir -p "$out"
  echo "$rc" >"$out/rc"
  mv "$tmp/stdout.txt" "$out/stdout"
  mv "$tmp/stderr.txt" "$out/stderr"
  if [ ! -f "$tmp/$outname" ]; then
    : >"$out/output.missing"
  elif [ "$mode" = link ]; then
    sha256sum <"$tmp/$outname" >"$out/output.sha256"
    wc -c <"$tmp/$outname" >"$out/output.bytes"
  else
    mv "$tmp/$outname" "$out/output"
  fi
  rm -rf "$tmp"
}
export -f runone

refres="$work/reference"
curres="$work/current"
# Reference results belong to one reference binary.
refsum="$(sha256sum <"$ref")"
if [ -d "$refres" ] && [ "$(cat "$refres/binary.sha256" 2>/dev/null)" != "$refsum" ]; then
  rm -rf "$refres"
fi
mkdir -p "$refres"
echo "$refsum" >"$refres/binary.sha256"
rm -rf "$curres"

todo=()
for n in "${names[@]}"; do
  [ -f "$refres/$n/rc" ] || todo+=("$n")
done
if [ ${#todo[@]} -gt 0 ]; then
  printf '%s\n' "${todo[@]}" | xargs -P "$jobs" -I{} bash -c 'runone "$0" "$1" "$2/{}" "$3/{}"' \
    "$ref" "$refsetting" "$data" "$refres"
fi
for n in "${benchnames[@]}"; do
  [ -f "$refres/bench-$n/rc" ] || runone "$ref" "$refsetting" "$benchdata/$n" "$refres/bench-$n" link
done

bad=0
total=0
for t in "${counts[@]}"; do
  setting="$(threadsetting "$prog" "$t")"
  res="$curres/t$t"
  printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'runone "$0" "$1" "$2/{}" "$3/{}"' \
    "$prog" "$setting" "$data" "$res"
  all=("${names[@]}")
  for n in "${benchnames[@]}"; do
    runone "$prog" "$setting" "$benchdata/$n" "$res/bench-$n" link
    all+=("bench-$n")
  done
  for n in "${all[@]}"; do
    ok=1
    total=$((total + 1))
    for f in rc stdout stderr output output.sha256 output.missing; do
      if [ -e "$refres/$n/$f" ] || [ -e "$res/$n/$f" ]; then
        if ! cmp -s "$refres/$n/$f" "$res/$n/$f"; then
          echo "DIFFERS: $n, $t threads: $f"
          cmp "$refres/$n/$f" "$res/$n/$f" 2>&1 | head -1 || true
          ok=0
        fi
      fi
    done
    if [ "$ok" = 1 ]; then
      if [ -f "$res/$n/output.bytes" ]; then bytes="$(cat "$res/$n/output.bytes")"
      else bytes="$(wc -c <"$res/$n/output" 2>/dev/null || echo 0)"; fi
      echo "identical: $n, $t threads ($bytes bytes)"
    else
      bad=1
    fi
  done
done
how="$(threadsetting "$prog" 1)"
how="${how%%:*}"; [ "$how" = opt ] && how="--threads" || how="taskset"
if [ "$bad" = 1 ]; then echo "identical.sh: outputs differ" >&2; exit 1; fi
echo "identical.sh: all ${#names[@]} + ${#benchnames[@]} inputs byte-identical at ${counts[*]} threads ($how; $total runs)"
