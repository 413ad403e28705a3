#!/usr/bin/python3
"""The records the test suites leave for ./test.sh (testkit/records.py): the reader
counts every shape that lands in a part's folder; each of the three writers
(testkit's report.py, the page tests' report.mjs, scripts/checks.sh) leaves a
record whose counts agree with its closing line, and a suite that dies half-way
leaves one that counts as failed; checks.sh's run_suite makes a suite that left
no record, or failed without recording why, a failure of the script.

Usage: test_records.py   (tests/common on PYTHONPATH; needs node)"""

import os
import re
import subprocess
import sys
import tempfile

from testkit import check, finish, records, require_tools


def verdict(name, ok, detail):
    """A check whose detail, a dump of what went wrong, is shown only when it fails."""
    return check(name, ok, "" if ok else detail)


HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
BOUND = 60  # seconds: any of these runs takes well under one

# (what, record as written, (passed, failed, skipped))
SHAPES = [
    (
        "CTest's --output-junit: run, failed, not run and disabled tests",
        """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="1" disabled="1" skipped="1" hostname="" time="0">
  <testcase name="ok" classname="ok" time="0.01" status="run"><system-out></system-out></testcase>
  <testcase name="bad" classname="bad" time="0.01" status="fail"><failure message=""/></testcase>
  <testcase name="skip" classname="skip" time="0.01" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="dis" classname="dis" time="0" status="disabled"><system-out>Disabled</system-out></testcase>
</testsuite>""",
        (1, 1, 2),
    ),
    (
        "GoogleTest's --gtest_output=xml: suites inside suites",
        """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="3" failures="1" disabled="0" errors="0" name="AllTests">
  <testsuite name="A" tests="2" failures="1">
    <testcase name="one" status="run" result="completed" classname="A"/>
    <testcase name="two" status="run" result="completed" classname="A"><failure message="x"/></testcase>
  </testsuite>
  <testsuite name="B" tests="1"><testcase name="three" status="run" result="skipped" classname="B"><skipped/></testcase></testsuite>
</testsuites>""",
        (1, 1, 1),
    ),
    (
        "an error counts as a failure",
        '<testsuite name="s"><testcase name="e"><error message="boom"/></testcase></testsuite>',
        (0, 1, 0),
    ),
    ("a record claimed but never written (its writer died at once)", "", (0, 1, 0)),
    ("half a file", '<testsuite name="s"><testcase name="a"/>', (0, 1, 0)),
]

# Each writer's suite: two checks passed and one failed, then either its closing
# line or death half-way; {kill} is where it dies.
PYTHON_SUITE = """
import os, sys
from testkit import check, finish
check("one", True); check("two", True); check("three", False, "as planned")
if {kill}: os._exit(9)
sys.exit(finish("python suite"))
"""
NODE_SUITE = """
import {{Suite}} from '{report}';
const suite = new Suite('node suite');
suite.check('one', true); suite.check('two', true); suite.check('three', false, 'as planned');
if ({kill}) process.exit(9);
process.exit(suite.finish() ? 0 : 1);
"""
BASH_SUITE = """
suite="bash suite"
source {checks}
record one true; record two true; record three false
if {kill}; then kill -9 $$; fi
finish
"""


def run(args, folder, **kwargs):
    env = {**os.environ, "PYTHONPATH": os.path.join(REPO, "tests", "common")}
    env.pop(records.FOLDER, None)
    if folder is not None:
        env[records.FOLDER] = folder
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=BOUND, **kwargs)


def writer_command(writer, kill, workdir):
    flag = {
        "python": "True" if kill else "False",
        "node": "true" if kill else "false",
        "bash": "true" if kill else "false",
    }
    if writer == "python":
        return [sys.executable, "-c", PYTHON_SUITE.format(kill=flag[writer])]
    if writer == "node":
        script = os.path.join(workdir, "suite.mjs")
        with open(script, "w") as f:
            f.write(
                NODE_SUITE.format(report=os.path.join(REPO, "tests", "web", "lib", "report.mjs"), kill=flag[writer])
            )
        return ["node", script]
    return ["bash", "-c", BASH_SUITE.format(checks=os.path.join(REPO, "scripts", "checks.sh"), kill=flag[writer])]


def closing_counts(output, suite):
    found = re.search(rf"^{re.escape(suite)}: (\d+) passed, (\d+) failed", output, re.M)
    return tuple(int(n) for n in found.groups()) if found else None


def reader():
    for what, text, expected in SHAPES:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "record.xml"), "w") as f:
                f.write(text)
            got = records.counts([folder])
            verdict(f"reader: {what}", (got["passed"], got["failed"], got["skipped"]) == expected, str(got))


def writers():
    for writer in ("python", "node", "bash"):
        for kill in (False, True):
            with tempfile.TemporaryDirectory() as workdir:
                folder = os.path.join(workdir, "records")
                result = run(writer_command(writer, kill, workdir), folder)
                files = os.listdir(folder) if os.path.isdir(folder) else []
                got = records.counts([folder]) if files else {}
                if kill:
                    verdict(
                        f"{writer}: a suite that dies after its checks leaves them, and one failure more",
                        len(files) == 1 and got == {"passed": 2, "failed": 2, "skipped": 0},
                        f"{files} {got}; exit {result.returncode}",
                    )
                else:
                    shown = closing_counts(result.stdout, f"{writer} suite")
                    verdict(
                        f"{writer}: the record's counts are the closing line's",
                        len(files) == 1
                        and records.read(os.path.join(folder, files[0]))[0] == f"{writer} suite"
                        and shown == (got.get("passed"), got.get("failed")) == (2, 1)
                        and result.returncode == 1,
                        f"{files} {got}, closing line {shown}, exit {result.returncode}",
                    )
    # Run by hand or by CTest, with no folder named, a test script leaves nothing behind.
    with tempfile.TemporaryDirectory() as workdir:
        result = run(writer_command("python", False, workdir), None, cwd=workdir)
        verdict(
            "python: with no folder named, no record is written",
            os.listdir(workdir) == [] and closing_counts(result.stdout, "python suite") == (2, 1),
            str(os.listdir(workdir)),
        )


# (what, the inner command run_suite runs, the script's closing counts, its exit status)
INNER = [
    ("a passing suite counts in the total", "run_suite 'python suite' -- {python_passing}", (3, 0), 0),
    ("a suite's failures count once", "run_suite 'python suite' -- {python_failing}", (3, 1), 1),
    ("a suite that left no record is one failure", "run_suite 'python suite' -- true", (1, 1), 1),
    (
        "a failing command whose record shows no failure is one failure",
        "run_suite -- {python_passing_exit_3}",
        (3, 1),
        1,
    ),
    (
        "a suite that dies half-way counts its record's failure, once",
        "run_suite 'python suite' -- {python_dying}",
        (3, 2),
        1,
    ),
]


def inner_suites():
    python = {
        "python_passing": 'check("one", True); check("two", True); sys.exit(finish("python suite"))',
        "python_failing": 'check("one", True); check("two", True); check("three", False); sys.exit(finish("python suite"))',
        "python_passing_exit_3": 'check("one", True); check("two", True); finish("python suite"); sys.exit(3)',
        "python_dying": 'check("one", True); check("two", True); check("three", False); os._exit(9)',
    }
    commands = {
        name: f"{sys.executable} -c 'import os, sys; from testkit import check, finish; {code}'"
        for name, code in python.items()
    }
    for what, inner, expected, status in INNER:
        with tempfile.TemporaryDirectory() as workdir:
            folder = os.path.join(workdir, "records")
            script = (
                f'suite="outer"\nsource {os.path.join(REPO, "scripts", "checks.sh")}\n'
                f'record "its own check" true\n{inner.format(**commands)}\nfinish\n'
            )
            result = run(["bash", "-c", script], folder)
            got = records.counts([folder])
            shown = closing_counts(result.stdout, "outer")
            verdict(
                f"run_suite: {what}",
                shown == (got["passed"], got["failed"]) == expected and result.returncode == status,
                f"closing line {shown}, records {got}, exit {result.returncode}: {result.stdout[-400:]}",
            )


def main():
    require_tools("node", "bash")
    reader()
    writers()
    inner_suites()
    return finish("testkit.records")


if __name__ == "__main__":
    sys.exit(main())
