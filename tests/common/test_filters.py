#!/usr/bin/python3
"""Nothing that matches nothing passes, and a part's counts are its checks:
./test.sh refuses a part it does not have before any set-up and lists its parts;
a suite's case filter (testkit.cases) refuses a word that names no case; a
set-up step of scripts/checks.sh counts only when it fails.

Usage: test_filters.py   (tests/common on PYTHONPATH)"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
from contextlib import redirect_stderr

from testkit import cases, check, finish, records

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
BOUND = 60  # seconds: each of these runs takes well under one
PARTS = ["dependencies", "linux build", "linux tests", "shell scripts", "fresh machine"]


def verdict(name, ok, detail):
    """A check whose detail, what went wrong, is shown only when it fails."""
    return check(name, ok, "" if ok else detail)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=BOUND, **kwargs)


# (what, arguments, exit status, what stdout and stderr together hold, what they must not hold)
TEST_SH = [
    ("--list prints every part, one a line", ["--list"], 0, PARTS, ["== "]),
    ("--help prints the usage and the parts", ["--help"], 0, ["Usage: ./test.sh", *PARTS], ["== "]),
    (
        "a part it does not have is refused before any set-up, with the list",
        ["web", "nosuch"],
        2,
        ['"nosuch"', *PARTS],
        ["== dependencies", "== linux build"],
    ),
    (
        "an option it does not know is refused before any set-up",
        ["--bogus"],
        2,
        ["Usage: ./test.sh"],
        ["== dependencies"],
    ),
]
# A copy of test.sh alone in a folder: should it ever start its set-up, it finds
# no script to run and stops at once.
sandbox = tempfile.mkdtemp()
shutil.copy(os.path.join(REPO, "test.sh"), sandbox)
for what, args, status, present, absent in TEST_SH:
    result = run([os.path.join(sandbox, "test.sh"), *args])
    said = result.stdout + result.stderr
    missing = [text for text in present if text not in said]
    there = [text for text in absent if text in said]
    verdict(
        f"test.sh {' '.join(args)}: {what}",
        result.returncode == status and not missing and not there,
        f"exit status {result.returncode}, lacks {missing}, holds {there}:\n{said[:2000]}",
    )

NAMES = [
    "server answering, ended by the close box",
    "server stopped mid-play, ended by SIGTERM",
    "our module plays",
    "64 MiB module plays",
]
# (what, words, the names chosen or None for a refusal, the words the refusal names)
CHOICES = [
    ("no word: every case, in order", [], NAMES, []),
    ("a word picks every case it is part of", ["module plays"], NAMES[2:], []),
    ("two words pick the cases of each", ["SIGTERM", "our"], [NAMES[1], NAMES[2]], []),
    ("a word that names nothing is refused", ["modle"], None, ["modle"]),
    ("a typo beside a good word is refused too, and named alone", ["our", "SIGTREM"], None, ["SIGTREM"]),
]
for what, words, expected, named in CHOICES:
    told = io.StringIO()
    try:
        with redirect_stderr(told):
            chosen, status = cases.choose("suite", NAMES, words), None
    except SystemExit as stop:
        chosen, status = None, stop.code
    said = told.getvalue()
    if expected is None:
        ok = (
            status == 2
            and all(f'"{word}"' in said for word in named)
            and all(name in said for name in NAMES)
            and '"our"' not in said
        )
    else:
        ok = chosen == expected and not said
    verdict(f"case filter: {what}", ok, f"chose {chosen}, exit status {status}, said {said!r}")

# A script on scripts/checks.sh: its set-up steps and one check. (what, set-up
# commands, (passed, failed), a failure's name)
SCRIPT = """
suite="steps"
source {checks}
{steps}
record "the check" true
finish
"""
shutil.rmtree(sandbox)

SET_UPS = [
    ("set-up steps that work are no checks", ["set_up 'a build' true", "set_up 'an install' true"], (1, 0), None),
    ("a set-up step that fails is a failure", ["set_up 'a build' false"], (1, 1), "a build"),
]
for what, steps, (passed, failed), failure in SET_UPS:
    with tempfile.TemporaryDirectory() as folder:
        script = SCRIPT.format(checks=os.path.join(REPO, "scripts", "checks.sh"), steps="\n".join(steps))
        result = run(["bash", "-c", script], env={**os.environ, records.FOLDER: folder})
        total = records.counts([folder])
        listed = subprocess.run(
            [sys.executable, records.__file__, "failures", folder], capture_output=True, text=True, timeout=BOUND
        ).stdout
        ok = (
            (total["passed"], total["failed"]) == (passed, failed)
            and (result.returncode == 0) == (failed == 0)
            and (failure is None or f"set-up: {failure}" in listed)
        )
        verdict(
            f"checks.sh: {what}",
            ok,
            f"counts {total}, exit status {result.returncode}, failures {listed!r}:\n" + result.stdout + result.stderr,
        )

sys.exit(finish("testkit.filters"))
