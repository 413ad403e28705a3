#!/usr/bin/env bash
# Runs the end-to-end tests (CTest's label e2e) REPEATS times in a row while CPU
# burners (stress-ng, four workers) keep the machine busy: a test that waits for
# a speed instead of an event, or a race that only a slow machine brings out,
# fails here. --burners N runs N burners instead, where other work (test.sh's
# background builds) keeps the machine busy beside them. With --asan the
# AddressSanitizer build's end-to-end tests run the same way after the plain
# build's (build/asan, made as scripts/test-sanitizers.sh makes it when it is not
# there yet). Prints the time of every round.
# Usage: scripts/stress-e2e.sh [--asan] [--burners N] [REPEATS]   (default: 3 rounds,
#        plain build, 4 burners)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 2

presets=(dev)
repeats=3
burners=4
usage() { echo "usage: scripts/stress-e2e.sh [--asan] [--burners N] [REPEATS]" >&2; exit 2; }
while (($#)); do
  case $1 in
    --asan) presets+=(asan) ;;
    --burners) [[ ${2-} =~ ^[0-9]+$ ]] || usage; burners=$2; shift ;;
    ''|*[!0-9]*) usage ;;
    *) repeats=$1 ;;
  esac
  shift
done

suite=stress-e2e
source scripts/checks.sh

# shellcheck source=scripts/burners.sh
source scripts/burners.sh
trap stop_burners EXIT

round() {  # round PRESET N: one run of every end-to-end test, with its time and its own record
  local start=$SECONDS status=0
  # The test preset brings its build's environment (the sanitizers' options). Two
  # tests at a time, as in the sanitizer run: they spend most of their time waiting
  # on windows and sound, and each has its own display and sound server.
  local load
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  ctest_suite "$1 end-to-end round $2" --preset "$1" -L e2e -j2 || status=$?
  echo "   round $2 of $1's end-to-end tests under load: $((SECONDS - start)) s" \
    "(load average $load at its start, $(cut -d' ' -f1-3 /proc/loadavg) at its end)"
  return "$status"
}

ready=()
for preset in "${presets[@]}"; do
  set_up "$preset build" built "$preset" && ready+=("$preset")
done
start_burners "$burners" 3h
for preset in "${ready[@]}"; do
  step "$preset: end-to-end tests, $repeats rounds, under stress-ng --cpu $burners"
  for ((n = 1; n <= repeats; n++)); do
    round "$preset" "$n"
  done
done
stop_burners
finish
