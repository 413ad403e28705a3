"""What every test script of the project shares: one way of checking and reporting,
deadlines for a slow machine, children that die with the test, a throwaway X
session, a sound server of the test's own (testkit.pulse), modules of a size
the test picks (testkit.xm), the program's facts and the arithmetic of sound. Test scripts import it
plainly (`from testkit import check, finish`); CTest and the test scripts put
tests/common on PYTHONPATH."""

from testkit.report import HANG, DEADLINE, READY, check, require, finish, eventually
from testkit.x11 import X11Session, require_tools

__all__ = ["HANG", "DEADLINE", "READY", "check", "require", "finish", "eventually", "X11Session", "require_tools"]
