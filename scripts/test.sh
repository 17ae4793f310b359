#!/usr/bin/env bash
# Runs the whole test suite twice: a normal build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the tests that start
# threads in a ThreadSanitizer build; then runs every fuzz target briefly
# (FUZZ_SECONDS each, default 10; 0 skips the fuzzing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
fuzzseconds="${FUZZ_SECONDS:-10}"
# clang and its runtime libraries (libFuzzer) build the fuzz targets; the
# workflow test runs Snakemake (and python3, for the simulated cross); the
# report page's test loads it in headless Chromium; the scan's PNG pictures
# need librsvg and cairo; the tests of originprob-import write their crosses
# with plink1.9, plink2, bcftools and tabix (bgzip) and compare with R/qtl.
"$root/scripts/install-deps.sh" clang libclang-rt-14-dev snakemake python3 r-base-core r-cran-qtl chromium \
  librsvg2-dev libcairo2-dev libhts-dev pkg-config plink1.9 plink2 bcftools tabix

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

echo "== normal build =="
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build/test" && ctest --output-on-failure -j "$jobs" </dev/null) | tee "$logs/normal"

echo "== sanitizer build (ASan + UBSan) =="
"$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DORIGINPROB_SANITIZE=ON
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" </dev/null) | tee "$logs/asan"

echo "== ThreadSanitizer build (the tests that start threads) =="
# The whole runs of the program (which analyses on every core), the driver and
# its thread tests, and the scan tool's permutations. The row that runs the
# program under a small address-space limit cannot run under ThreadSanitizer,
# which reserves a large address range at start.
tsantests='^(Runs/Golden|Dialogue|Driver|Threads|OrderedRun|EndToEnd|Crosses/ReferenceCross|AcrossMinusOne/ReferenceCross|ReferenceLogLikelihood|Rows/BadInput|MarkerMismatch|FuzzReplay|Postmarkerdata|CorrectionThreads|OffGrid|Scan[A-Za-z]*|Grid[A-Za-z]*|Tools|MergeTool)[.]'
"$root/scripts/build.sh" "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORIGINPROB_TSAN=ON
(cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j "$jobs" -R "$tsantests" -E 'MapColumnsBeyondMemory' </dev/null) | tee "$logs/tsan"

if [ "$fuzzseconds" != 0 ]; then
  echo "== fuzzing (${fuzzseconds}s per target) =="
  FUZZ_BUILD="$root/build/fuzz-ci" "$root/scripts/fuzz.sh" "$fuzzseconds" </dev/null
fi

# One closing line over the three builds: "N passed, N failed".
total=0
failed=0
skipped=0
for log in "$logs/normal" "$logs/asan" "$logs/tsan"; do
  line="$(grep -E 'tests failed out of [0-9]+' "$log" | tail -n 1)"
  f="$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')"
  t="$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')"
  total=$((total + t))
  failed=$((failed + f))
  skipped=$((skipped + $(grep -c '(Skipped)$' "$log" || true)))
done
echo "$((total - failed - skipped)) passed, $failed failed, $skipped skipped"
