# shellcheck shell=bash
# What the scripts that run the end-to-end tests on a busy machine share
# (scripts/stress-e2e.sh, scripts/flake-census.sh): CPU burners that end with the
# script, and the build trees the tests run from. Sourced; run from the checkout's top.

burner_pid=
start_burners() {  # start_burners N DURATION: N stress-ng CPU workers until stop_burners (none for 0)
  (($1)) || return 0
  # Should the script be killed outright, the burners go with it (their workers
  # end with their parent); the timeout (stress-ng's, e.g. 3h) is one more backstop.
  setpriv --pdeathsig KILL stress-ng --cpu "$1" --timeout "$2" --quiet &
  burner_pid=$!
}
stop_burners() {
  if [[ -n $burner_pid ]]; then
    kill "$burner_pid" 2>/dev/null
    wait "$burner_pid" 2>/dev/null
    burner_pid=
  fi
}

# built PRESET: the preset's build tree with its program and its tests. One that is
# there already is used as it is: test.sh has just built the plain one,
# test-sanitizers.sh the AddressSanitizer one.
built() {
  [[ -f build/$1/CTestTestfile.cmake && -x build/$1/app/tessarine ]] && return 0
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j2 >/dev/null
}
