"""Named checks, printed as they happen and counted, and the one closing line every
test script of the project ends with: "NAME: N passed, N failed (S s)". Run by
a runner that names a folder for records (testkit.records), the script also
leaves its suite's record there, kept up to date from the first check on."""

import json
import os
import sys
import time

from testkit import records

# In seconds, in deadlines.json, which the page tests' kit (tests/web/lib/report.mjs) reads too:
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "deadlines.json")) as _file:
    _DEADLINES = json.load(_file)
# How long a test waits for something a quick machine does in a moment (a window,
# a tick, a box): sized for a slow, busy machine, so it only runs out on a hang.
DEADLINE = float(_DEADLINES["DEADLINE"])
# How long a desktop's own parts (a window manager, a compositor) may take to
# come up: with font caches to build on a machine whose two cores run four CPU
# burners and two tests besides, a start that takes 7 s alone takes over 30.
READY = float(_DEADLINES["READY"])
# How long something that should end at once may take before it counts as hung:
# at a load of 30 on two cores, an end that takes half a second alone has taken
# over 15.
HANG = float(_DEADLINES["HANG"])

_started = time.monotonic()
_passed = 0
_failed = []
# Each check as the record holds it: (name, passed, seconds since the check before, detail).
_cases = []
_last = _started
_record = None  # this run's record, claimed at the first check
_record_suite = None  # the name it was claimed by


def _write_record(suite, finished):
    global _record, _record_suite
    where = records.folder()
    if where is None:
        return
    if _record is None or (finished and suite != _record_suite):
        # Named by the script until finish() names the suite, then by the suite.
        named = records.claim(where, suite)
        if _record is not None:
            os.remove(_record)
        _record, _record_suite = named, suite
    cases = _cases if finished else _cases + [(records.UNFINISHED, False, 0.0, "the script ended before finish()")]
    records.write(_record, suite, cases, time.monotonic() - _started)


def check(name, condition, detail=""):
    """One named check: printed as PASS or FAIL at once, counted for finish()."""
    global _passed, _last
    print(("PASS " if condition else "FAIL ") + name + (f": {detail}" if detail else ""), flush=True)
    if condition:
        _passed += 1
    else:
        _failed.append(name)
    now = time.monotonic()
    _cases.append((name, bool(condition), now - _last, str(detail)))
    _last = now
    # Until finish() names the suite, the record goes by the script's name.
    _write_record(os.path.basename(sys.argv[0]) or "python", finished=False)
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
    _write_record(suite, finished=True)
    return 1 if _failed else 0


def eventually(condition, deadline, what, interval=0.05, quiet=False):
    """Waits for something observable: the first true value of condition(), asked
    every `interval` seconds until `deadline` seconds have passed. `what` names
    what is awaited ("the window", "the box to close"); the time it took is
    printed (unless quiet, for a wait that a loop asks over and over), and at the
    deadline an AssertionError names it and how long it was awaited. The deadline
    is a bound meaning a hang, never the time something is given to happen."""
    began = time.monotonic()
    while True:
        result = condition()
        waited = time.monotonic() - began
        if result:
            if not quiet:
                print(f"     {what}: after {waited:.2f} s", flush=True)
            return result
        if waited > deadline:
            raise AssertionError(f"waited {waited:.1f} s for {what}, in vain")
        time.sleep(interval)
