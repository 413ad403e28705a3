"""Named checks, printed as they happen and counted, and the one closing line every
test script of the project ends with: "NAME: N passed, N failed (S s)"."""

import time

# How long a test waits for something a quick machine does in a moment (a window,
# a tick, a box): sized for a slow, busy machine, so it only runs out on a hang.
DEADLINE = 30.0
# How long something that should end at once may take before it counts as hung.
HANG = 15.0

_started = time.monotonic()
_passed = 0
_failed = []


def check(name, condition, detail=""):
    """One named check: printed as PASS or FAIL at once, counted for finish()."""
    global _passed
    print(("PASS " if condition else "FAIL ") + name + (f": {detail}" if detail else ""), flush=True)
    if condition:
        _passed += 1
    else:
        _failed.append(name)
    return bool(condition)


class Stopped(AssertionError):
    """A required check failed: the case ends here, its failure already counted."""


def require(name, condition, detail=""):
    """A check the rest of the case cannot do without: a failure ends the case."""
    if not check(name, condition, detail):
        raise Stopped(name)


def failures():
    return len(_failed)


def finish(suite):
    """Prints the closing line and returns the exit code for the whole run."""
    if _failed:
        print("failed: " + "; ".join(_failed))
    print(f"{suite}: {_passed} passed, {len(_failed)} failed ({time.monotonic() - _started:.0f} s)", flush=True)
    return 1 if _failed else 0


def wait_for(predicate, timeout, message, interval=0.05):
    """The first true value of predicate(); AssertionError(message) at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"{message} (waited {timeout:.0f} s)")
        time.sleep(interval)
