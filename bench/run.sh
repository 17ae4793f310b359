#!/usr/bin/env bash
# Side-by-side benchmark of originprob and R/qtl on simulated crosses.
#
#   bench/run.sh [--quick | --runs N] [--no-rqtl] [--save-reference | --check-reference]
#                [DATASET ...]
#
# Builds a Release binary in build/bench, installs R/qtl (r-cran-qtl) and GNU
# time when missing, writes the datasets with fixed seeds into build/bench/data
# and runs the program and R/qtl in alternation. bench/README.md explains the
# datasets and the table; bench/run.sh --help lists the options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"

want_r=1
help=0
generate_only=0
for arg in "$@"; do
  case "$arg" in
    --no-rqtl) want_r=0 ;;
    -h|--help) help=1 ;;
    --generate-only) generate_only=1 ;;
  esac
done
if [ "$help" = 1 ]; then
  exec python3 "$root/bench/bench.py" --help
fi
if [ "$generate_only" = 1 ]; then
  exec python3 "$root/bench/bench.py" "$@"
fi

# Packages for the measurement only; the program and its tests need none of them.
extra=()
[ -x /usr/bin/time ] || extra+=(time)
if [ "$want_r" = 1 ] && ! Rscript -e 'suppressPackageStartupMessages(library(qtl))' >/dev/null 2>&1; then
  extra+=(r-cran-qtl)
fi
"$root/scripts/install-deps.sh" "${extra[@]}"

# -g adds symbols for profiling and does not change the generated code.
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-g >/dev/null

exec python3 "$root/bench/bench.py" --binary "$build/originprob" --work-dir "$build" "$@"
