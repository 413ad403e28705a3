#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a fixed time, starting from its
# checked-in seed corpus. Fails on any crash, leak, sanitizer report, timeout or
# out-of-memory; prints runs, speed, coverage and corpus size per target.
# Each target keeps to its own -max_len (fuzz/FuzzTargets.h). An input that fails
# is left in build/fuzz/run/; once the fault is fixed it goes into
# fuzz/regressions/TARGET/ as taken-NAME or rejected-NAME, the verdict the
# ordinary unit tests replay it to.
# Usage: scripts/test-fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default: 30, all)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
seconds=${1:-30}
shift || true
targets=("$@")
(( ${#targets[@]} )) || targets=(bmp icon module)
started=$SECONDS

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2 >/dev/null || {
  echo "FAIL building the fuzz targets"
  exit 1
}
echo "fuzz: built in $((SECONDS - started)) s"

# Allocation stacks in reports cost the module target half its speed; an input
# that fails is kept, and replaying it alone gives the full report.
export ASAN_OPTIONS=malloc_context_size=0:detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  work=build/fuzz/run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  log=$work/fuzz.log
  build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+(b|Kb|Mb)' <<<"$done_line")
  echo "fuzz_$target: ${runs:-?} runs in $seconds s (${speed:-?}/s), $cov, peak ${rss:-?} MB"
  artifacts=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \))
  if (( status != 0 )) || [[ -n $artifacts ]] || grep -qE 'runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' "$log"; then
    echo "FAIL fuzz_$target (exit $status); inputs: ${artifacts:-none}"
    grep -E -A 30 'ERROR|runtime error|SUMMARY' "$log" | head -60
    failed+=("$target")
  fi
done
echo "fuzz: $((SECONDS - started)) s in all"
if (( ${#failed[@]} )); then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
