#!/usr/bin/env bash
# Builds the fuzz targets and runs each of them for a given number of seconds:
#   scripts/fuzz.sh SECONDS [TARGET...]
# Targets are the names of fuzz/fuzz_<name>.cpp (all of them by default). The
# targets run side by side, at most FUZZ_PARALLEL (default 4) at a time. Each
# starts from its seed corpus fuzz/corpus/<name>/ and keeps what it learns in
# the build tree (FUZZ_BUILD, default build/fuzz). The run fails when a target
# crashes, reports a sanitizer error or a leak, or needs more than 10 seconds
# for one input; the input is kept as BUILD/artifacts/<name>/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}"
shift
build="${FUZZ_BUILD:-$root/build/fuzz}"
parallel="${FUZZ_PARALLEL:-4}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/fuzz_*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

if [ -z "${FUZZ_NOBUILD:-}" ]; then
  CXX=clang++ cmake -S "$root" -B "$build" -DORIGINPROB_FUZZ=ON -DORIGINPROB_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null
fi

# Leaks are reported, but the registry's records are kept by design and stay
# reachable; a failed sanitizer check ends the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

runone() {
  local name="$1"
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  "$build/fuzz_$name" "$corpus" "$root/fuzz/corpus/$name" \
    -dict="$root/fuzz/originprob.dict" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2560 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$build/fuzz_$name.log" 2>&1
}

pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  runone "$name" &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$name.log" | tail -n 1 | grep -o '[0-9]*$' || echo '?')"
  echo "fuzz_$name: $status, ${seconds}s, ${runs} inputs (log: $build/fuzz_$name.log)"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|timeout' "$build/fuzz_$name.log" | head -20 || true
  fi
done
exit "$failed"
