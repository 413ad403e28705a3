#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux
# build with its unit tests and its end-to-end tests (on a machine kept busy),
# the layout of the sources, the benchmarks, the sanitizers and
# fuzzers, the Windows build and its tests under Wine, the web page in a
# browser, the packages, and the README's commands on a fresh machine (a
# minimal Debian 12 in a chroot). Once the set-up and the Linux build are through,
# a failing part does not stop the parts after it. Prints how long each part
# took and ends with a table of them; fails if any part failed.
set -euo pipefail
cd "$(dirname "$0")"

declare -a timings=() failed=()
part() {  # part NAME COMMAND...: one timed part of the run
  local name=$1 start=$SECONDS status=ok
  shift
  echo "== $name =="
  "$@" || status=FAILED
  timings+=("$(printf '%-28s %5d s  %s' "$name" $((SECONDS - start)) "$status")")
  echo "== $name: $((SECONDS - start)) s, $status =="
  [[ $status == ok ]] || failed+=("$name")
}
summary() {
  echo "== time per part =="
  printf '%s\n' "${timings[@]}"
  echo "total                        $SECONDS s"
  if ((${#failed[@]})); then echo "failed: ${failed[*]}"; fi
}
trap summary EXIT
stop_if_failed() { ((${#failed[@]} == 0)) || exit 1; }

linux_build() {
  cmake --preset dev && cmake --build --preset dev -j"$(nproc)"
}

part "dependencies" scripts/install-deps.sh --tests --windows --web --packages --fresh-machine
stop_if_failed
part "linux build" linux_build
stop_if_failed
# The unit tests here; the end-to-end tests run in the stress part, once, with
# the machine kept busy: what waits for a speed instead of an event shows there.
part "linux tests" ctest --preset dev -j2 -LE e2e
part "format" scripts/check-format.sh
part "stress" scripts/stress-e2e.sh 1
part "benchmarks" bench/run-bench.sh build/dev
part "sanitizers" scripts/test-sanitizers.sh
part "fuzzing" scripts/test-fuzz.sh 30
part "windows" scripts/test-windows.sh
part "web" scripts/test-web.sh
part "packages" scripts/test-packages.sh
part "fresh machine" scripts/test-fresh-machine.sh
stop_if_failed
