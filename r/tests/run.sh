#!/usr/bin/env bash
# Installs the R package of r/ into a temporary library and runs its tests
# (r/tests/test-*.R) against the built programs:
#
#   r/tests/run.sh ORIGINPROB ORIGINPROB_SCAN
#
# Exits 77 (a skipped test for CTest) when R or the R/qtl package is missing;
# every other failure is a failed test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
package="$(dirname "$here")"
root="$(dirname "$package")"
if [ $# -ne 2 ]; then
  echo "usage: $0 ORIGINPROB ORIGINPROB_SCAN" >&2
  exit 2
fi

if ! command -v R >/dev/null 2>&1 || ! command -v Rscript >/dev/null 2>&1; then
  echo "SKIP: R is not installed (Debian packages r-base-core and r-cran-qtl)"
  exit 77
fi
if ! Rscript -e 'suppressPackageStartupMessages(library(qtl))' >/dev/null 2>&1; then
  echo "SKIP: the R package qtl (R/qtl, Debian package r-cran-qtl) is not installed"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/library"
if ! R CMD INSTALL --library="$work/library" "$package" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "R CMD INSTALL $package failed" >&2
  exit 1
fi

export R_LIBS="$work/library${R_LIBS:+:$R_LIBS}"
export ORIGINPROB_BIN="$1" ORIGINPROB_SCAN_BIN="$2" ORIGINPROB_SIMULATE="$root/tools/simulate.py"
export TMPDIR="$work"
status=0
for test in "$here"/test-*.R; do
  echo "== $(basename "$test") =="
  Rscript --vanilla "$test" || { echo "FAILED: $(basename "$test")"; status=1; }
done
exit $status
