#!/usr/bin/env bash
# A flake census: runs the end-to-end suites RUNS times in a row while CPU
# burners (stress-ng) keep the machine busy, then prints, for every test, in how
# many runs it failed, and under each test that ever failed, its checks that did.
# A test that waits on time instead of on an event, or a race that only a busy
# machine brings out, shows here as a count above 0.
#
# The suites, chosen with --suites (comma-separated; all four by default):
#   e2e    the dev build's end-to-end tests (CTest's label e2e: X11, Wayland,
#          PipeWire, the keyboard, ...)
#   asan   the same tests of the AddressSanitizer build (build/asan)
#   web    the page tests (scripts/test-web.sh)
#   wine   the Windows program under Wine (scripts/test-windows.sh)
# --quick is --suites e2e. The tests run one at a time, so the load is the
# burners' and one test's: with the default four burners on two cores, a test
# gets about a third of a core.
#
# Every run keeps its records (JUnit XML, read by tests/common/testkit/records.py)
# and its output under the census folder (--out, default build/flake-census/
# followed by the time it started); the table goes to the terminal and to
# table.txt there. It can run in the background while you work:
#   scripts/flake-census.sh --quick 5 > /tmp/census.log 2>&1 &
# Exits non-zero when any test failed in any run.
#
# Usage: scripts/flake-census.sh [--suites LIST | --quick] [--burners N] [--out DIR] [RUNS]
#        (default: 3 runs, all four suites, 4 burners)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 2

runs=3
burners=4
suites=e2e,asan,web,wine
out=
usage() {
  echo "usage: scripts/flake-census.sh [--suites e2e,asan,web,wine | --quick] [--burners N] [--out DIR] [RUNS]" >&2
  exit 2
}
while (($#)); do
  case $1 in
    --quick) suites=e2e ;;
    --suites) [[ -n ${2-} ]] || usage; suites=$2; shift ;;
    --burners) [[ ${2-} =~ ^[0-9]+$ ]] || usage; burners=$2; shift ;;
    --out) [[ -n ${2-} ]] || usage; out=$2; shift ;;
    -h | --help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    '' | *[!0-9]*) usage ;;
    *) runs=$1 ;;
  esac
  shift
done
((runs > 0)) || usage
IFS=, read -ra chosen <<<"$suites"
for name in "${chosen[@]}"; do
  case $name in
    e2e | asan | web | wine) ;;
    *) echo "no such suite: $name (the suites: e2e, asan, web, wine)" >&2; exit 2 ;;
  esac
done
out=${out:-build/flake-census/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
export PYTHONPATH="$repo/tests/common${PYTHONPATH:+:$PYTHONPATH}"

# shellcheck source=scripts/burners.sh
source scripts/burners.sh
trap stop_burners EXIT

# What each suite needs built, made once before the first run (the page and Wine
# scripts build their own).
prepare() {
  case $1 in
    e2e) built dev ;;
    asan) built asan ;;
    *) true ;;
  esac
}

# run_suite SUITE FOLDER: one run of a suite, its records in FOLDER. CTest's own
# record holds a line per test; the test scripts it runs each leave theirs, check
# by check, beside it.
run_suite() {
  local dir=$2
  mkdir -p "$dir/checks"
  case $1 in
    e2e | asan)
      local preset=dev
      [[ $1 == asan ]] && preset=asan
      TESSARINE_TEST_RECORDS=$dir/checks ctest --preset "$preset" -L e2e --output-on-failure \
        --output-junit "$dir/tests.xml"
      ;;
    web) TESSARINE_TEST_RECORDS=$dir/checks scripts/test-web.sh ;;
    wine) TESSARINE_TEST_RECORDS=$dir/checks scripts/test-windows.sh ;;
  esac
}

for name in "${chosen[@]}"; do
  echo "== preparing $name"
  prepare "$name" || { echo "the $name build failed: the census cannot run it" >&2; exit 1; }
done

start_burners "$burners" 12h

started=$SECONDS
for ((n = 1; n <= runs; n++)); do
  for name in "${chosen[@]}"; do
    dir=$out/$name/run-$n
    mkdir -p "$dir"
    echo "== $name, run $n of $runs, under stress-ng --cpu $burners ($(uptime | sed 's/.*load average: //') load)"
    start=$SECONDS
    run_suite "$name" "$dir" >"$dir/output.log" 2>&1
    echo "   exit status $?, $((SECONDS - start)) s; output in $dir/output.log"
  done
done
stop_burners

/usr/bin/python3 - "$out" "$runs" "$burners" $((SECONDS - started)) "${chosen[@]}" <<'EOF' | tee "$out/table.txt"
"""The census table: for each test of each suite, in how many runs it failed."""
import glob
import os
import sys

from testkit import records

out, runs, burners, seconds, suites = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5:]
print(f"flake census: {runs} runs of {', '.join(suites)} under {burners} CPU burners ({seconds} s)")
print(f"{'suite':<6} {'test':<70} failed")
any_failed = False
for suite in suites:
    tests = {}   # test -> runs it failed in
    checks = {}  # (test, check) -> runs it failed in
    for run in range(1, runs + 1):
        folder = os.path.join(out, suite, f"run-{run}")
        ctest = os.path.join(folder, "tests.xml")
        found = set()
        # CTest's record names each test; a page or Wine run's records are their suites.
        for path in [ctest] if os.path.exists(ctest) else []:
            for name, outcome in records.read(path)[1]:
                tests.setdefault(name, 0)
                if outcome == "failed":
                    tests[name] += 1
                    found.add(name)
        for path in sorted(glob.glob(os.path.join(folder, "checks", "*.xml"))):
            test, cases = records.read(path)
            failed = [name for name, outcome in cases if outcome == "failed"]
            if not os.path.exists(ctest):
                tests.setdefault(test, 0)
                if failed and test not in found:
                    tests[test] += 1
                    found.add(test)
            for name in failed:
                checks[(test, name)] = checks.get((test, name), 0) + 1
        if not tests and not checks:
            tests.setdefault("(no record: see the run's output.log)", 0)
    for test in sorted(tests):
        print(f"{suite:<6} {test:<70} {tests[test]} of {runs}")
        any_failed |= tests[test] > 0
    for (test, name), count in sorted(checks.items()):
        print(f"{'':<6}   {test}: {name[:200]}: {count} of {runs}")
sys.exit(1 if any_failed else 0)
EOF
status=${PIPESTATUS[0]}
echo "the census folder: $out"
exit "$status"
