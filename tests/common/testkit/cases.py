"""Choosing a suite's cases by name, as its command line asks: each word given
picks the cases whose names contain it. A word that picks none is a typo, not
an empty run that passes: the script stops before any set-up, with the list of
its cases."""

import sys


def choose(suite, names, wanted):
    """The names that any of the wanted words is part of (every name when none is
    given, in the given order). Exits with status 2, listing the cases, when a
    word is part of no name."""
    names = list(names)
    if not wanted:
        return names
    unmatched = [word for word in wanted if not any(word in name for name in names)]
    if unmatched:
        words = ", ".join(f'"{word}"' for word in unmatched)
        print(f"{suite}: no case's name contains {words}; the cases are:", file=sys.stderr)
        for name in names:
            print(f"  {name}", file=sys.stderr)
        sys.exit(2)
    return [name for name in names if any(word in name for word in wanted)]
