# shellcheck shell=bash
# What the test scripts share: steps, set-up steps, named checks, suites run inside the script,
# the closing count and the record, the choice of Wine and the Python test
# toolkit on the path. Source it after setting `suite`, the name the closing line
# starts with.
#
# The record: the script's checks go into its suite's JUnit XML file (see
# tests/common/testkit/records.py) in the folder TESSARINE_TEST_RECORDS names;
# ./test.sh gives each of its parts one. Run by hand, the script makes a folder
# of its own for the run and removes it at the end. A suite run inside the
# script (run_suite) leaves its own record there, and the closing line and the
# exit status count every record of the script.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PYTHONPATH="$repo_root/tests/common${PYTHONPATH:+:$PYTHONPATH}"
records_tool=("/usr/bin/python3" "$repo_root/tests/common/testkit/records.py")
if [[ -n ${TESSARINE_TEST_RECORDS:-} ]]; then
  records_own=
else
  TESSARINE_TEST_RECORDS=$(mktemp -d)
  records_own=$TESSARINE_TEST_RECORDS
fi
export TESSARINE_TEST_RECORDS
# The sourcing script sets suite.
# shellcheck disable=SC2154
record_file=$("${records_tool[@]}" claim "$TESSARINE_TEST_RECORDS" "$suite")
inner_records=()  # the records of the suites run inside this one
cases=()          # this suite's checks: "pass|fail<TAB>SECONDS<TAB>NAME<TAB>MESSAGE"
suite_started=$SECONDS
suite_started_us=${EPOCHREALTIME/./}

seconds_since() {  # seconds_since MICROSECONDS: the time since then, as 1.234567
  local us=$((${EPOCHREALTIME/./} - $1))
  printf '%d.%06d' $((us / 1000000)) $((us % 1000000))
}

write_record() {  # write_record [final]: this suite's record; until the end, one more failure
  local unfinished=()
  [[ ${1:-} == final ]] || unfinished=("the script ended before its closing line")
  printf '%s\n' "${cases[@]}" |
    "${records_tool[@]}" write "$record_file" "$suite" "$(seconds_since "$suite_started_us")" "${unfinished[@]}"
}
write_record

add_case() {  # add_case pass|fail MICROSECONDS_STARTED NAME [MESSAGE]: one check of this suite, as recorded
  local name=${3//$'\t'/ } message=${4:-}
  cases+=("$1"$'\t'"$(seconds_since "$2")"$'\t'"$name"$'\t'"${message//[$'\t\n']/ }")
  write_record
}

step() { echo "== $*"; }

# set_up NAME COMMAND...: what the checks need first (an install, a build), timed;
# it is no check of its own, so it counts (as a failure) only when it fails.
set_up() {
  local name=$1 start=$SECONDS start_us=${EPOCHREALTIME/./} status=0
  shift
  "$@" || status=$?
  if ((status == 0)); then
    echo "   set-up: $name ($((SECONDS - start)) s)"
  else
    echo "FAIL set-up: $name ($((SECONDS - start)) s)"
    add_case fail "$start_us" "set-up: $name" "exit status $status"
    return 1
  fi
}

fact() { /usr/bin/python3 "$repo_root/tests/common/testkit/facts.py" "$1"; }  # fact NAME: one of testkit.facts

record() {  # record NAME COMMAND...: one check of the script, with its time when it took a while
  local name=$1 start=$SECONDS start_us=${EPOCHREALTIME/./} status=0 shown
  shift
  "$@" || status=$?
  shown=$name
  ((SECONDS - start)) && shown+=" ($((SECONDS - start)) s)"
  if ((status == 0)); then
    echo "PASS $shown"
    add_case pass "$start_us" "$name"
  else
    echo "FAIL $shown"
    add_case fail "$start_us" "$name" "exit status $status"
    return 1
  fi
}

record_files() { find "$TESSARINE_TEST_RECORDS" -maxdepth 1 -name '*.xml' | sort; }

# run_suite [NAME...] -- COMMAND...: a suite of its own run inside this script
# (a test script on testkit, the page test, ctest, a GoogleTest program), which
# leaves its record(s) in the folder: they count toward this script's total. Each
# NAME is a suite the command must leave a record for; any command must leave
# one. When a record is missing, or the command fails, and none of its records
# holds a failure, that is one failed check of this script.
run_suite() {
  local names=() before=() new=() found=() status=0 start_us=${EPOCHREALTIME/./} name counts failures wrong=()
  while (($#)) && [[ $1 != -- ]]; do names+=("$1"); shift; done
  shift
  mapfile -t before < <(record_files)
  "$@" || status=$?
  mapfile -t new < <(comm -13 <(printf '%s\n' "${before[@]}") <(record_files))
  ((${#new[@]})) && mapfile -t found < <("${records_tool[@]}" names "${new[@]}")
  inner_records+=("${new[@]}")
  for name in "${names[@]}"; do
    printf '%s\n' "${found[@]}" | grep -qxF -- "$name" || wrong+=("left no record named \"$name\"")
  done
  ((${#new[@]} || ${#names[@]})) || wrong+=("left no record")
  ((status == 0)) || wrong+=("ended with status $status")
  counts=$( ((${#new[@]})) && "${records_tool[@]}" counts "${new[@]}")
  read -r _ failures _ <<<"${counts:-0 0 0}"
  ((${#wrong[@]})) || return 0
  # A suite that died half-way has a record under its script's name, already failed.
  if ((failures == 0)); then
    local what command="$*"
    what=$(printf '%s, ' "${wrong[@]}")
    ((${#command} <= 100)) || command="${command:0:97}..."
    echo "FAIL $command ${what%, }"
    add_case fail "$start_us" "$command ${what%, }" "$*"
  fi
  return 1
}

# record_path NAME: where a tool that writes its own JUnit record (ctest
# --output-junit, a GoogleTest program's --gtest_output=xml:) puts it, under run_suite.
record_path() { "${records_tool[@]}" path "$TESSARINE_TEST_RECORDS" "$1"; }

# ctest_suite NAME ARGUMENT...: ctest as a suite inside the script. CTest's record
# holds the tests it runs, so the test scripts among them keep none of their own.
# A selection that matches no test is a failure, not an empty pass.
ctest_suite() {
  local name=$1
  shift
  run_suite -- env -u TESSARINE_TEST_RECORDS ctest --no-tests=error "$@" --output-junit "$(record_path "$name")"
}

# without_disk_notice COMMAND...: runs the command with SDL's notice that its disk
# audio driver is in use (two lines each time a test opens a device) kept out of
# its error output; everything else passes through.
without_disk_notice() {
  "$@" 2> >(grep -vE '^CRITICAL: (You are using the SDL disk i/o audio driver!| Writing to file \[)' >&2)
}

# choose_wine: sets wine_arch, wine and wineserver.
# shellcheck source=scripts/wine.sh
source "$repo_root/scripts/wine.sh"

finish() {  # the closing line, over this suite's record and those of the suites inside it; exits non-zero on a failure
  local passed failed skipped
  write_record final
  read -r passed failed skipped < <("${records_tool[@]}" counts "$record_file" "${inner_records[@]}")
  if ((failed)); then
    "${records_tool[@]}" failures "$record_file" "${inner_records[@]}" | sed 's/^/   failed: /'
  fi
  echo "$suite: $passed passed, $failed failed$( ((skipped)) && echo ", $skipped skipped") ($((SECONDS - suite_started)) s)"
  [[ -z $records_own ]] || rm -rf "$records_own"
  ((failed == 0))
  exit
}
