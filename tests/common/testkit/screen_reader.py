"""Orca, the screen reader, run with its speech and braille off: what it would say
it writes to its debug log as "SPEECH OUTPUT: '...'" lines. The log is a
terminal of this process's own (a pseudo-terminal), so Orca writes it a line at
a time, as it speaks, instead of in blocks, and a test waits on what it says."""

import os
import re
import subprocess
import tempfile
import threading
import tty

from testkit import processes
from testkit.report import DEADLINE, READY, eventually

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?\{")
# Orca's last line of its start-up: from here it follows the focus.
STARTED = "Startup complete"


class ScreenReader:
    """Orca on an X11Session with its own session bus; its settings in a folder of
    its own, so nothing of a user's Orca is read or written."""

    def __init__(self, session):
        self.session = session
        self.lines = []
        self._lock = threading.Lock()
        self._home = None
        self._master = None
        # Kept open here while Orca runs: with no end of the terminal open, reading
        # the other end fails at once, before Orca has opened it by its name.
        self._slave = None
        self._reader = None

    def __enter__(self):
        self._home = tempfile.TemporaryDirectory(prefix="orca-")
        home = self._home.name
        self._master, self._slave = os.openpty()
        slave = self._slave
        tty.setraw(slave)  # lines as written, no carriage returns added
        log_path = os.path.join(home, "orca.log")
        try:
            with open(log_path, "w") as log:
                self.proc = self.session.start(
                    ["orca", "-d", "speech", "-d", "braille", "--debug-file", os.ttyname(slave)],
                    extra_env={
                        "HOME": home,
                        "XDG_CONFIG_HOME": os.path.join(home, "config"),
                        "XDG_DATA_HOME": os.path.join(home, "data"),
                        "GSETTINGS_BACKEND": "memory",
                    },
                    stdout=log,
                    stderr=subprocess.STDOUT,
                )
            self._reader = threading.Thread(target=self._read, daemon=True)
            self._reader.start()
            eventually(
                lambda: self.proc.poll() is not None or self.since(0, STARTED),
                READY,
                "Orca to start",
            )
            if self.proc.poll() is not None:
                raise RuntimeError(
                    f"Orca ended at its start, exit code {self.proc.returncode}: {open(log_path).read().strip()!r}"
                )
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _read(self):
        pending = b""
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:  # the other end closed: Orca has ended
                return
            if not data:
                return
            pending += data
            *whole, pending = pending.split(b"\n")
            with self._lock:
                self.lines.extend(line.decode(errors="replace") for line in whole)

    def mark(self):
        """Where the log is now: what is said after it is what since(mark) reads."""
        with self._lock:
            return len(self.lines)

    def since(self, mark, text):
        """The log's lines after mark that hold text."""
        with self._lock:
            return [line for line in self.lines[mark:] if text in line]

    def said(self, mark=0):
        """What Orca has said since mark, an utterance each."""
        with self._lock:
            return [found.group(1) for line in self.lines[mark:] if (found := SPOKEN.search(line))]

    def wait_said(self, text, mark, deadline, what):
        """Waits until Orca says something holding text after mark; what it said."""
        return eventually(lambda: [s for s in self.said(mark) if text in s], deadline, what)

    def __exit__(self, *exc):
        if getattr(self, "proc", None) is not None:
            processes.stop(self.proc)
        # With Orca gone and this end closed, reading the other end fails: the
        # reader ends.
        if self._slave is not None:
            os.close(self._slave)
            self._slave = None
        if self._reader is not None:
            self._reader.join(DEADLINE)
            self._reader = None
        if self._master is not None:
            os.close(self._master)
            self._master = None
        if self._home is not None:
            self._home.cleanup()
            self._home = None
