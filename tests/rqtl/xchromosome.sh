#!/usr/bin/env bash
# The program's sex chromosome against R/qtl's calc.genoprob on an F2
# intercross of inbred lines, simulated with an X (tools/simulate.py
# --x-chromosome: the families alternate the cross direction, F2 of both
# sexes), under XY and, with the sexes swapped, under ZW:
#
#   tests/rqtl/xchromosome.sh ORIGINPROB
#
# Every grid position of every F2 on the X must agree within 1e-4. Exits 77
# (a skipped test for CTest) when R or the R/qtl package is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$(dirname "$here")")"
if [ $# -ne 1 ]; then
  echo "usage: $0 ORIGINPROB" >&2
  exit 2
fi
program="$(realpath "$1")"

if ! command -v Rscript >/dev/null 2>&1; then
  echo "SKIP: R is not installed (Debian packages r-base-core and r-cran-qtl)"
  exit 77
fi
if ! Rscript -e 'suppressPackageStartupMessages(library(qtl))' >/dev/null 2>&1; then
  echo "SKIP: the R package qtl (R/qtl, Debian package r-cran-qtl) is not installed"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for system in male female; do
  dir="$work/$system"
  python3 "$root/tools/simulate.py" --families 6 --f2 12 --chromosomes 3 --markers 9 --length 90 \
    --sexes 1 --x-chromosome 2 --heterogametic "$system" --seed 11 --out-dir "$dir" >/dev/null
  (cd "$dir" && "$program" --map map.txt --pedigree pedigree.txt --genotypes markerdata.txt \
     --output out.txt --step 2 --sexes 1 --x-chromosome 2 --heterogametic "$system" --quiet \
     --threads 2 >/dev/null 2>"$dir/stderr.txt") || { cat "$dir/stderr.txt"; status=1; continue; }
  Rscript "$root/bench/rqtl.R" "$dir/rqtl.csv" 2 "$dir/rqtl.txt" >/dev/null 2>&1
  zw=()
  [ "$system" = female ] && zw=(--zw)
  echo "heterogametic $system:"
  python3 "$here/comparex.py" "$dir/out.txt" "$dir/rqtl.txt" 1e-4 "${zw[@]}" || status=1
done
exit $status
