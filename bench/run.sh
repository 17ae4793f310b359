#!/usr/bin/env bash
# Side-by-side benchmark of originprob and R/qtl on simulated crosses.
#
#   bench/run.sh [--quick | --runs N] [--no-rqtl] [--snp] [--threads "1 2 4 8 all"]
#                [--scaling | --no-scaling] [--before BINARY] [--binary BINARY]
#                [--save-reference | --check-reference] [DATASET | GROUP ...]
#
# Builds a Release binary in build/bench (not when --binary is given), installs
# R/qtl (r-cran-qtl) and GNU time when missing, writes the datasets with fixed
# seeds into build/bench/data and runs the program and R/qtl in alternation.
# bench/run.sh --snp runs the SNP-chip crosses with the thread-scaling table and
# the summary against the targets. bench/README.md explains the datasets and
# the tables; bench/run.sh --help lists the options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"

want_r=1
help=0
generate_only=0
own_binary=0
for arg in "$@"; do
  case "$arg" in
    --no-rqtl) want_r=0 ;;
    -h|--help) help=1 ;;
    --generate-only) generate_only=1 ;;
    --binary|--binary=*) own_binary=1 ;;
  esac
done
if [ "$help" = 1 ]; then
  exec python3 "$root/bench/bench.py" --help
fi
if [ "$generate_only" = 1 ]; then
  exec python3 "$root/bench/bench.py" --work-dir "$build" "$@"
fi

# Packages for the measurement only; the program and its tests need none of them.
extra=()
[ -x /usr/bin/time ] || extra+=(time)
if [ "$want_r" = 1 ] && ! Rscript -e 'suppressPackageStartupMessages(library(qtl))' >/dev/null 2>&1; then
  extra+=(r-cran-qtl)
fi
"$root/scripts/install-deps.sh" "${extra[@]}"

if [ "$own_binary" = 0 ]; then
  # -g adds symbols for profiling and does not change the generated code. At most
  # eight compile jobs (BENCH_BUILD_JOBS): the machine is shared.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF \
    -DCMAKE_CXX_FLAGS=-g >/dev/null
  cmake --build "$build" -j "${BENCH_BUILD_JOBS:-8}" >/dev/null
  set -- --binary "$build/originprob" "$@"
fi

exec python3 "$root/bench/bench.py" --work-dir "$build" "$@"
