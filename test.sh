#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Linux
# build with its unit tests and its end-to-end tests (on a machine kept busy),
# the layout of the sources, shellcheck over the shell scripts, the benchmarks,
# the sanitizers and fuzzers, the Windows build and its tests under Wine, the
# web page in a browser, the packages, and the README's commands on a fresh
# machine (a minimal Debian 12 in a chroot). Once the set-up and the Linux build are through,
# a failing part does not stop the parts after it. Prints how long each part
# took and ends with a table of them and the checks each counted; fails if any
# part failed.
#
# How a part's result reaches this script: each test part gets a folder of its
# own, build/test-records/RUN/NN-PART, in TESSARINE_TEST_RECORDS; every suite the
# part runs leaves its JUnit XML record there (CTest's --output-junit, the test
# toolkits' report.py and report.mjs, scripts/checks.sh), and the counts in the
# table are read from those records (tests/common/testkit/records.py). A part
# passes when it exits with status 0 and its records hold no failure; a part
# that leaves no record fails.
# Usage: ./test.sh [--no-setup] [PART...]   (default: every part, e.g.
#        ./test.sh web "shell scripts"); ./test.sh --list prints the parts.
#   The set-up (the dependency install, then the Linux build) runs first;
#   --no-setup leaves the install out, for a machine that has everything, and
#   builds the Linux tree only where a chosen part needs it.
set -euo pipefail
cd "$(dirname "$0")"

# Every part, in the order they run.
parts=(dependencies "linux build" benchmarks "linux tests" format "shell scripts" stress sanitizers
       fuzzing windows web packages "fresh machine")
# The parts that need nothing of the Linux build (they build what they test).
parts_without_build=(format "shell scripts" sanitizers fuzzing packages "fresh machine")
usage() {
  sed -n '/^# Usage:/,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
  echo "Parts:"
  printf '  %s\n' "${parts[@]}"
}
setup=1
chosen=()
for arg in "$@"; do
  case $arg in
    --list) printf '%s\n' "${parts[@]}"; exit 0 ;;
    --help | -h) usage; exit 0 ;;
    --no-setup) setup=0 ;;
    -*) echo "test.sh: unknown option $arg" >&2; usage >&2; exit 2 ;;
    *)
      if ! printf '%s\n' "${parts[@]}" | grep -qxF -- "$arg"; then
        echo "test.sh: no part is named \"$arg\"; the parts are:" >&2
        printf '  %s\n' "${parts[@]}" >&2
        exit 2
      fi
      chosen+=("$arg") ;;
  esac
done

records_tool=(/usr/bin/python3 tests/common/testkit/records.py)
# shellcheck source=scripts/wine.sh
source scripts/wine.sh
run_records=$PWD/build/test-records/$(date -u +%Y%m%dT%H%M%SZ)-$$
declare -a table=() failed=()
named() { printf '%s\n' "${chosen[@]}" | grep -qxF -- "$1"; }  # named NAME: on the command line
chose() { ((${#chosen[@]} == 0)) || named "$1"; }  # chose NAME: named, or no part was
needs_build() {  # needs_build: a chosen part needs the Linux build
  local name
  for name in "${parts[@]:2}"; do
    if chose "$name" && ! printf '%s\n' "${parts_without_build[@]}" | grep -qxF -- "$name"; then return 0; fi
  done
  return 1
}
wanted() {  # wanted NAME: the part is to run
  case $1 in
    dependencies) ((setup)) || named "$1" ;;
    "linux build") ((setup)) || needs_build || named "$1" ;;
    *) chose "$1" ;;
  esac
}
# The compiler cache's counters (cmake/CompilerCache.cmake): hits and misses so far,
# summed over every build on this machine; a part's own are the difference.
compiles() {
  command -v ccache >/dev/null || return 0
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ {hit += $2} $1 == "cache_miss" {miss = $2} END {print hit + 0, miss + 0}'
}
compiled_since() {  # compiled_since "HITS MISSES": one line on the compiles since then, if there were any
  local before after hits total
  read -r -a before <<<"$1"
  read -r -a after < <(compiles)
  ((${#before[@]} == 2 && ${#after[@]} == 2)) || return 0
  hits=$((after[0] - before[0])) total=$((after[0] - before[0] + after[1] - before[1]))
  ((total > 0)) || return 0
  echo "   compiler cache: $hits of $total compiles taken from it ($((100 * hits / total))%)"
}
part() {  # part [--no-record] NAME COMMAND...: one timed part of the run; a test part leaves records
  local recorded=1
  if [[ $1 == --no-record ]]; then recorded=0; shift; fi
  wanted "$1" || return 0
  local name=$1 start=$SECONDS status=ok code=0 counts=("-" "-" "-") note=
  shift
  if ((recorded)); then
    TESSARINE_TEST_RECORDS=$run_records/$(printf '%02d' $((${#table[@]} + 1)))-${name// /-}
    export TESSARINE_TEST_RECORDS
    mkdir -p "$TESSARINE_TEST_RECORDS"
  else
    unset TESSARINE_TEST_RECORDS
  fi
  echo "== $name =="
  local counted
  counted=$(compiles)
  "$@" || code=$?
  compiled_since "$counted"
  if ((recorded)); then
    if compgen -G "$TESSARINE_TEST_RECORDS/*.xml" >/dev/null; then
      read -r -a counts < <("${records_tool[@]}" counts "$TESSARINE_TEST_RECORDS")
      ((counts[1] == 0)) || status=FAILED
    else
      status=FAILED note="no record"
    fi
  fi
  if ((code)); then status=FAILED note="${note:+$note, }exit status $code"; fi
  table+=("$(printf '%-22s %5d s %7s %7s %7s  %s' "$name" $((SECONDS - start)) "${counts[@]}" "$status${note:+ ($note)}")")
  local shown=
  if [[ ${counts[0]} != - ]]; then
    shown=" (${counts[0]} passed, ${counts[1]} failed"
    [[ ${counts[2]} == 0 ]] || shown+=", ${counts[2]} skipped"
    shown+=")"
  fi
  if ((recorded)) && [[ $status != ok && ${counts[1]} != [-0] ]]; then
    "${records_tool[@]}" failures "$TESSARINE_TEST_RECORDS" | sed -n '1,20s/^/   failed: /p'
  fi
  echo "== $name: $((SECONDS - start)) s, $status$shown${note:+ ($note)} =="
  [[ $status == ok ]] || failed+=("$name")
}
summary() {
  stop_background
  echo "== time per part (records in ${run_records#"$PWD"/}) =="
  printf '%-22s %7s %7s %7s %7s  %s\n' part time passed failed skipped result
  printf '%s\n' "${table[@]}"
  printf '%-22s %5d s\n' total "$SECONDS"
  if [[ -n $background_pid ]]; then
    local last
    last=$(tail -n 1 "$background_log")
    [[ $last == "the background builds"* ]] || last="the background builds did not finish: see $background_log"
    echo "beside them, $last"
  fi
  if ((${#failed[@]})); then
    local list
    list=$(printf '%s, ' "${failed[@]}")
    echo "failed: ${list%, }"
    if [[ -x ${records_tool[0]} ]]; then "${records_tool[@]}" failures "$run_records" | sed -n '1,40s/^/  /p'; fi
  fi
}

# The static libopenmpt builds that the Windows, packages and web parts need
# (scripts/build-libopenmpt.sh) take longer than anything else and need nothing of
# ours, so they run in the background from the benchmarks' end (whose figures
# they would spoil), one after the other, while the Linux tests spend much of
# their time waiting on windows and sound. A part that needs one waits for it; one
# that failed there is built again by the part, its error in the part's output.
background_log=build/deps/background.log background_pid=
start_background_builds() {
  local targets=()
  if wanted windows || wanted packages; then
    targets+=(i686)
    # What the Wine runs take where this kernel runs no 32-bit Wine.
    wine32_runs || targets+=(x86_64)
  fi
  if wanted web; then targets+=(wasm); fi
  ((${#targets[@]})) || return 0
  mkdir -p build/deps
  echo "== in the background: libopenmpt for ${targets[*]} (log: $background_log) =="
  # A session of their own, so that the compiler jobs go with them when stopped.
  # shellcheck disable=SC2016 # expanded by the inner shell
  setsid bash -c 'for t in "$@"; do scripts/build-libopenmpt.sh "$t" || exit; done
                  echo "the background builds of libopenmpt took $SECONDS s"' _ "${targets[@]}" \
    >"$background_log" 2>&1 </dev/null &
  background_pid=$!
}
background_running() { [[ -n $background_pid ]] && kill -0 "$background_pid" 2>/dev/null; }
# Stopped, a paused build gets its signal once it runs again.
stop_background() {
  if background_running; then kill -- -"$background_pid" 2>/dev/null; kill -CONT -- -"$background_pid" 2>/dev/null; fi
}
# The stress part runs under a load it chooses: the builds still running (on a
# machine with no cached libopenmpt yet) pause for it and go on after it.
paused=0
pause_background() {
  if background_running && kill -STOP -- -"$background_pid" 2>/dev/null; then
    paused=1
    echo "== the background builds pause while the stress part runs =="
  fi
}
resume_background() {
  if ((paused)); then kill -CONT -- -"$background_pid" 2>/dev/null; paused=0; fi
}
trap summary EXIT
stop_if_failed() { ((${#failed[@]} == 0)) || exit 1; }

linux_build() {
  cmake --preset dev && cmake --build --preset dev -j"$(nproc)"
}
# CTest's record is the part's: the test scripts it runs keep none of their own.
linux_tests() {
  env -u TESSARINE_TEST_RECORDS ctest --preset dev --no-tests=error -j2 -LE e2e --output-junit "$TESSARINE_TEST_RECORDS/ctest.xml"
}

part --no-record "dependencies" scripts/install-deps.sh --tests --windows --web --packages --fresh-machine
stop_if_failed
part --no-record "linux build" linux_build
stop_if_failed
part --no-record "benchmarks" bench/run-bench.sh build/dev
start_background_builds
# The unit tests here; the end-to-end tests run in the stress part, once, with
# the machine kept busy: what waits for a speed instead of an event shows there.
# Its load is its own: four CPU burners beside two tests at a time, and the
# background builds, where any still run, paused until it is through.
part "linux tests" linux_tests
part "format" scripts/check-format.sh
part "shell scripts" scripts/check-scripts.sh
if wanted stress; then pause_background; fi
part "stress" scripts/stress-e2e.sh --burners 4 1
resume_background
part "sanitizers" scripts/test-sanitizers.sh
part "fuzzing" scripts/test-fuzz.sh 30
part "windows" scripts/test-windows.sh
part "web" scripts/test-web.sh
part "packages" scripts/test-packages.sh
part "fresh machine" scripts/test-fresh-machine.sh
stop_if_failed
