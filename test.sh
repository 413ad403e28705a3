#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux
# build with its unit and end-to-end tests, the benchmarks, then the 32-bit
# Windows build and its tests under Wine. Prints how long each part took and
# ends with a table of them; stops at the first part that fails.
set -euo pipefail
cd "$(dirname "$0")"

declare -a timings=()
part() {  # part NAME COMMAND...: one timed part of the run
  local name=$1 start=$SECONDS
  shift
  echo "== $name =="
  "$@"
  timings+=("$(printf '%-28s %5d s' "$name" $((SECONDS - start)))")
  echo "== $name: $((SECONDS - start)) s =="
}
summary() {
  echo "== time per part =="
  printf '%s\n' "${timings[@]}"
  echo "total                        $SECONDS s"
}
trap summary EXIT

linux_build() {
  cmake --preset dev
  cmake --build --preset dev -j"$(nproc)"
}

part "dependencies" scripts/install-deps.sh --tests --windows --web --packages
part "linux build" linux_build
part "linux tests" ctest --preset dev -j2
part "benchmarks" bench/run-bench.sh build/dev
part "sanitizers" scripts/test-sanitizers.sh
part "fuzzing" scripts/test-fuzz.sh 30
part "windows" scripts/test-windows.sh
part "web" scripts/test-web.sh
part "packages" scripts/test-packages.sh dev
