# What the test scripts share: steps, named checks, the closing count, the choice
# of Wine and the Python test toolkit on the path. Source it after setting
# `suite`, the name the closing line starts with.
passed=0
failed=0
suite_started=$SECONDS
export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/common${PYTHONPATH:+:$PYTHONPATH}"

step() { echo "== $*"; }

record() {  # record NAME COMMAND...: one check of the script, with its time when it took a while
  local name=$1 start=$SECONDS status=0 took
  shift
  "$@" || status=$?
  took=$((SECONDS - start))
  ((took)) && name+=" ($took s)"
  if ((status == 0)); then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
    return 1
  fi
}

add_counts() {  # add_counts NAME LOG: adds the checks counted by a closing line "NAME: N passed, N failed" in LOG
  local name=$1 log=$2 counts
  counts=$(sed -n "s/^$name: \([0-9]*\) passed, \([0-9]*\) failed\( (.*)\)\?\$/\1 \2/p" "$log" | tail -n 1)
  if [[ -z $counts ]]; then
    echo "FAIL $name ran to its closing line"
    failed=$((failed + 1))
    return 1
  fi
  passed=$((passed + ${counts% *}))
  failed=$((failed + ${counts#* }))
  ((${counts#* } == 0))
}

choose_wine() {  # sets wine_arch, wine and wineserver: 32-bit Wine where this kernel runs 32-bit code
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    wine_arch=i686 wine=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver32
    export WINEARCH=win32
  else
    echo "NOTE: this kernel runs no 32-bit programs (wine32 cannot start);"
    echo "      Wine runs the same sources built for 64-bit Windows."
    wine_arch=x86_64 wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  fi
}

finish() {  # the closing line; exits non-zero if any check failed
  echo "$suite: $passed passed, $failed failed ($((SECONDS - suite_started)) s)"
  ((failed == 0))
  exit
}
