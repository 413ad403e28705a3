# What the test scripts share: steps, named checks and a closing count. Source it
# after setting `suite`, the name the closing line starts with.
passed=0
failed=0
suite_started=$SECONDS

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

finish() {  # the closing line; exits non-zero if any check failed
  echo "$suite: $passed passed, $failed failed ($((SECONDS - suite_started)) s)"
  ((failed == 0))
  exit
}
