"""The record a test suite leaves for the runner: one JUnit XML file per suite run,
in the folder named by TESSARINE_TEST_RECORDS, the shape CTest (--output-junit)
and GoogleTest (--gtest_output=xml) write too. ./test.sh and scripts/checks.sh
read the counts from these files, never from the lines printed for people.

A suite's record is there from its first check on and is rewritten as it goes,
with one more failure, "ran to its end", until the suite finishes: a suite that
dies half-way leaves a record that counts as failed.

Usage as a program, which needs nothing but Python itself, and is how the
suites in other languages write theirs (scripts/checks.sh, tests/web/lib/report.mjs):
  records.py counts PATH...    "PASSED FAILED SKIPPED" over the records in the files
                               and folders (and the folders in them) given
  records.py failures PATH...  "SUITE: CASE" for every failed case
  records.py names FILE...     each file's suite name, one a line
  records.py path DIR NAME     a free path for a record named after NAME in DIR, for a
                               tool that writes its own (ctest --output-junit)
  records.py claim DIR NAME    claims a new record named after NAME in DIR (see claim())
                               and prints its path
  records.py write FILE SUITE SECONDS [UNFINISHED]
      writes FILE from cases on stdin, one a line: "pass|fail<TAB>SECONDS<TAB>NAME<TAB>MESSAGE";
      with UNFINISHED, one more failed case, "ran to its end", with that message
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

FOLDER = "TESSARINE_TEST_RECORDS"
UNFINISHED = "ran to its end"

# Characters XML 1.0 cannot hold (a child's stderr may carry them).
_NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")


def folder():
    """Where this run's records go, or None when nothing reads them."""
    return os.environ.get(FOLDER) or None


def _paths(directory, name):
    slug = re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-") or "suite"
    for n in range(1, 10000):
        yield os.path.join(directory, slug + (f"-{n}" if n > 1 else "") + ".xml")


def claim(directory, name):
    """A new record in directory, named after the suite and taken by no other
    suite (a suite run twice gets -2, -3...): created empty, which reads as a
    failure until it is written."""
    os.makedirs(directory, exist_ok=True)
    for path in _paths(directory, name):
        try:
            os.close(os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644))
            return path
        except FileExistsError:
            continue
    raise RuntimeError(f"no free record name for {name} in {directory}")


def free_path(directory, name):
    """A path no record has taken yet, for a tool that writes its own record."""
    os.makedirs(directory, exist_ok=True)
    return next(path for path in _paths(directory, name) if not os.path.exists(path))


def write(path, suite, cases, seconds):
    """Writes the record: cases are (name, passed, seconds, message)."""
    root = ElementTree.Element(
        "testsuite",
        name=suite,
        tests=str(len(cases)),
        failures=str(sum(not passed for _, passed, _, _ in cases)),
        skipped="0",
        time=f"{seconds:.3f}",
    )
    for name, passed, took, message in cases:
        case = ElementTree.SubElement(
            root, "testcase", name=_NOT_XML.sub("?", name), classname=suite, time=f"{took:.3f}"
        )
        if not passed:
            ElementTree.SubElement(case, "failure", message=_NOT_XML.sub("?", message)[:4000])
    # Written aside and renamed, so a reader never meets half a file.
    partial = path + ".partial"
    ElementTree.ElementTree(root).write(partial, encoding="UTF-8", xml_declaration=True)
    os.replace(partial, path)


def _files(paths):
    """The records among paths: files as given, folders searched through."""
    for path in paths:
        if os.path.isdir(path):
            yield from sorted(
                os.path.join(folder, f) for folder, _, files in os.walk(path) for f in files if f.endswith(".xml")
            )
        else:
            yield path


def _outcome(case):
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    # CTest marks a disabled test by its status alone.
    if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
        return "skipped"
    return "passed"


def read(path):
    """(suite name, [(case name, outcome)]) of one record, whichever tool wrote it.
    A file that is not a record (empty: its writer died before its first word)
    reads as one failed case."""
    try:
        root = ElementTree.parse(path).getroot()
    except (ElementTree.ParseError, OSError) as error:
        return os.path.basename(path), [(f"a readable record ({error})", "failed")]
    cases = [(case.get("name", "?"), _outcome(case)) for case in root.iter("testcase")]
    # CTest names its suite after a dashboard's build, "(empty)" without one: the
    # file's name, given by whoever ran it, says more.
    name = root.get("name")
    return name if name and name != "(empty)" else os.path.splitext(os.path.basename(path))[0], cases


def counts(paths):
    """{"passed": N, "failed": N, "skipped": N} over every record in paths."""
    total = {"passed": 0, "failed": 0, "skipped": 0}
    for path in _files(paths):
        for _, outcome in read(path)[1]:
            total[outcome] += 1
    return total


def main(argv):
    command, args = (argv[0], argv[1:]) if argv else ("", [])
    if command == "counts":
        total = counts(args)
        print(total["passed"], total["failed"], total["skipped"])
    elif command == "failures":
        for path in _files(args):
            suite, cases = read(path)
            for name, outcome in cases:
                if outcome == "failed":
                    print(f"{suite}: {name}")
    elif command == "names":
        for path in args:
            print(read(path)[0])
    elif command == "path" and len(args) == 2:
        print(free_path(*args))
    elif command == "claim" and len(args) == 2:
        print(claim(*args))
    elif command == "write" and len(args) in (3, 4):
        cases = []
        # Lines end at newlines alone: a message may hold any other character.
        for line in filter(None, sys.stdin.buffer.read().decode("utf-8", "replace").split("\n")):
            status, took, name, message = (line.split("\t", 3) + ["", "", ""])[:4]
            cases.append((name, status == "pass", float(took or 0), message))
        if len(args) == 4:
            cases.append((UNFINISHED, False, 0.0, args[3]))
        write(args[0], args[1], cases, float(args[2]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
