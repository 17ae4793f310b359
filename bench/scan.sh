#!/usr/bin/env bash
# Benchmark of originprob-scan beside R/qtl's scanone(method = "hk") with
# permutations, on the probabilities of simulated crosses of 1,000 and 500 F2.
#
#   bench/scan.sh [--permutations N] [--rqtl-permutations N] [--threads N] [--runs N]
#                 [--no-rqtl] [DATASET ...]
#
# Builds the Release binaries in build/bench-scan, installs R/qtl (r-cran-qtl)
# and GNU time when missing, simulates the crosses and runs originprob on them
# once (kept in build/bench-scan/data), then times the scans. bench/README.md
# explains the table; bench/scan.sh --help lists the options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench-scan"

want_r=1
for arg in "$@"; do
  case "$arg" in
    --no-rqtl) want_r=0 ;;
    -h|--help) exec python3 "$root/bench/scan.py" --binaries "$build" --work-dir "$build" --help ;;
  esac
done

# Packages for the measurement only; the tools and their tests need none of them.
extra=()
[ -x /usr/bin/time ] || extra+=(time)
if [ "$want_r" = 1 ] && ! Rscript -e 'suppressPackageStartupMessages(library(qtl))' >/dev/null 2>&1; then
  extra+=(r-cran-qtl)
fi
"$root/scripts/install-deps.sh" "${extra[@]}"

"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DORIGINPROB_TESTS=OFF >/dev/null

exec python3 "$root/bench/scan.py" --binaries "$build" --work-dir "$build" "$@"
