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
cd "$repo" || exit 2
seconds=${1:-30}
shift || true
targets=("$@")
(( ${#targets[@]} )) || targets=(bmp icon module)
suite=fuzz
source scripts/checks.sh

# shellcheck disable=SC2317 # called through set_up (shellcheck sees no call)
build() { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2 >/dev/null; }
set_up "the fuzz targets build" build || finish

# Allocation stacks in reports cost the module target half its speed; an input
# that fails is kept, and replaying it alone gives the full report.
export ASAN_OPTIONS=malloc_context_size=0:detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
fuzz() {  # fuzz TARGET: runs it for the given time; fails on anything it found
  local target=$1 work=build/fuzz/run/$1 status
  rm -rf "$work"
  mkdir -p "$work/corpus"
  local log=$work/fuzz.log
  "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  local done_line runs speed rss cov artifacts
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+(b|Kb|Mb)' <<<"$done_line")
  echo "   fuzz_$target: ${runs:-?} runs in $seconds s (${speed:-?}/s), $cov, peak ${rss:-?} MB"
  artifacts=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \))
  if (( status != 0 )) || [[ -n $artifacts ]] || grep -qE 'runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' "$log"; then
    echo "   exit $status; inputs: ${artifacts:-none}"
    grep -E -A 30 'ERROR|runtime error|SUMMARY' "$log" | head -60
    return 1
  fi
}
for target in "${targets[@]}"; do
  record "fuzz_$target finds nothing in $seconds s" fuzz "$target"
done
finish
