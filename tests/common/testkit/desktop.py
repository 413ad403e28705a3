"""What every desktop of a test's own has, whichever compositor or window manager
draws it (weston in testkit.wayland; KWin, mutter and GNOME Shell in
testkit.window_managers): a runtime folder of its own (and a home, where the
compositor keeps configuration and caches), a session bus when it asks for one,
its log, a wait for it to be ready that shows what it said when it is not, and
the programs started on it; everything it starts dies with it, and with the test."""

import os
import shutil
import subprocess
import tempfile

from testkit import processes
from testkit.report import DEADLINE, READY, eventually
from testkit.x11 import session_bus

# A system bus of the desktop's own, for a compositor that asks the system's
# services (the login manager, the locale) and ends when there is no bus at all;
# none of those services is on it.
SYSTEM_BUS = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Desktop(processes.Fixture):
    """A subclass's _set_up calls _private, then _launch its compositor, then
    _until it is ready; `env` is then what programs on it are started with."""

    name = "the compositor"

    def __init__(self):
        self.procs = []
        self.runtime = None
        self.host = None  # the X server it draws into or manages, if any
        self.main = None
        self.log = None
        self.env = None
        self.bus_env = None

    def _private(self, prefix, base_env, home=False):
        """The environment of a compositor whose runtime folder (and, with
        `home`, configuration, caches and data) is the test's, never the machine
        user's; no session bus or Wayland display of another desktop."""
        self.runtime = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.runtime, 0o700)
        self.log = os.path.join(self.runtime, "compositor.log")
        env = {k: v for k, v in base_env.items() if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env["XDG_RUNTIME_DIR"] = self.runtime
        if home:
            env.update(
                HOME=self.runtime,
                XDG_CONFIG_HOME=os.path.join(self.runtime, "config"),
                XDG_CACHE_HOME=os.path.join(self.runtime, "cache"),
                XDG_DATA_HOME=os.path.join(self.runtime, "data"),
            )
        return env

    def _buses(self, env, system=False):
        """`env` with a session bus of the desktop's own (and with `system` a
        system bus too). The buses are this process's children, so they go with
        the desktop (dbus-run-session would leave the compositor running when it
        is ended itself). The result is kept as bus_env, for the tools that speak
        to the desktop on its bus."""
        proc, address = session_bus(env, "the desktop's session bus")
        self.procs.append(proc)
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=address)
        if system:
            path = os.path.join(self.runtime, "system_bus_socket")
            config = os.path.join(self.runtime, "system-bus.conf")
            with open(config, "w") as f:
                f.write(SYSTEM_BUS.format(path=path))
            proc, address = session_bus(env, "the desktop's system bus", config=config)
            self.procs.append(proc)
            env["DBUS_SYSTEM_BUS_ADDRESS"] = address
        self.bus_env = env
        return env

    def _launch(self, args, env):
        """The compositor, all it says in its log."""
        with open(self.log, "w") as log:
            # A process group of its own: what it starts (its XWayland, its helpers)
            # is ended with it.
            self.main = processes.start(args, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(self.main)
        return self.main

    def ended(self):
        return self.main is not None and self.main.poll() is not None

    def said(self, last=3000):
        """The compositor's log, its last `last` characters (all of it with None)."""
        try:
            with open(self.log, errors="replace") as f:
                text = f.read()
        except (OSError, TypeError):
            return ""
        return text[-last:] if last else text

    def _until(self, ready, what):
        """ready()'s first true value; RuntimeError, with what the compositor
        said, when it ends first or the wait reaches its deadline."""
        try:
            found = eventually(lambda: self.ended() or ready(), READY, what)
        except AssertionError as e:
            raise RuntimeError(f"{e}; {self.name} said: {self.said()!r}") from None
        if self.ended():
            raise RuntimeError(f"{self.name} ended at its start: {self.said()!r}")
        return found

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            processes.stop(proc)
        if self.main is not None:
            processes.end_group(self.main)
        if self.host is not None:
            self.host.__exit__(*exc)
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)

    def start(self, args, cwd=None, extra_env=None, **popen):
        """A program on this desktop, stopped with it."""
        proc = processes.start(args, cwd=cwd, env=dict(self.env, **(extra_env or {})), **popen)
        self.procs.append(proc)
        return proc

    def run(self, args, check=True):
        """A tool run on this desktop (an X tool on the X server its programs' windows are on)."""
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True, timeout=DEADLINE)
