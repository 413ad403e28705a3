"""The window managers of today's big desktops, each on an X server of the test's
own (Xvfb), as their users have them:

- KDE Plasma: kwin_x11 managing the X server's windows, or KWin's Wayland session
  (kwin_wayland) drawing into a window of the X server, with its XWayland;
- GNOME: mutter managing the X server's windows (GNOME's window manager on X11),
  or GNOME Shell's Wayland session drawing into a window of the X server, with
  its XWayland.

Each runs as root and needs no seat: nested, a Wayland session takes the X
server's pointer and keys as its seat's, so xdotool's clicks reach its windows as
a user's would. Each has a session bus, configuration and runtime folder of its
own (testkit.desktop), and everything it starts dies with it, and with the test.

All offer the same few things: `start` a program on the desktop, `x11` an X tool
on the X server the program's windows are on, and `click` at, and `grab` a part
of, that server's screen."""

import json
import os
import re
import shutil
import subprocess
import time

from testkit import processes
from testkit.desktop import Desktop
from testkit.report import DEADLINE
from testkit.x11 import X11Session, wait_managed, wm_round_trip


class _WindowManager(Desktop):
    program = None  # what runs it
    package = None  # the Debian package that has it
    nested = False  # drawn into a window of the X server, rather than managing its windows

    def __init__(self, width=1024, height=768):
        super().__init__()
        self.size = (width, height)
        self.origin = (0, 0)

    @classmethod
    def unavailable(cls):
        """Why it cannot run here, or None: its program is not installed."""
        return None if shutil.which(cls.program) else f"{cls.program} is not installed (Debian: {cls.package})"

    def _set_up(self):
        began = time.monotonic()
        self.host = X11Session(*self.size, window_manager=False).__enter__()
        self._start()
        # Programs publish their widgets on the desktop's accessibility bus, which
        # its session bus starts on demand: a screen reader on the desktop reads them.
        self.env = processes.accessible(self.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_env["DBUS_SESSION_BUS_ADDRESS"]
        self.setup_seconds = time.monotonic() - began

    def _until_managed(self):
        """Returns once it manages the X server's windows."""
        try:
            wait_managed(self.host.env["DISPLAY"], self.ended, self.name)
        except AssertionError as e:
            raise RuntimeError(f"{e}; {self.name} said: {self.said()!r}") from None
        if self.ended():
            raise RuntimeError(f"{self.name} ended at its start: {self.said()!r}")

    def _nest(self, args, env, xwayland, window_name):
        """A Wayland session drawn into a window of the X server: started, and
        ready once xwayland() gives its XWayland's {"DISPLAY": ...} and its
        window, whose name starts with window_name, is there. Returns what
        xwayland() gave."""
        self._launch(args, env)
        found = self._until(xwayland, f"{self.name}'s XWayland to start")
        window = self._until(lambda: self._output_window(window_name), f"{self.name}'s window to show")
        self.origin = self.host.geometry(window)[:2]
        return found

    def _output_window(self, name):
        """The nested session's window on the X server, by the start of its name
        (which xdotool's search does not find where only _NET_WM_NAME has it)."""
        tree = self.host.run(["xwininfo", "-root", "-children"], check=False).stdout
        found = re.search(rf"^\s*(0x[0-9a-f]+) \"{re.escape(name)}", tree, re.MULTILINE)
        return int(found.group(1), 16) if found else None

    def _nested_env(self, socket, xwayland):
        """What programs on a nested session are started with: its Wayland
        display, and its XWayland as DISPLAY (with that server's key, XAUTHORITY)."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update(WAYLAND_DISPLAY=socket, XDG_RUNTIME_DIR=self.runtime, NO_AT_BRIDGE="1", **xwayland)
        return env

    x11 = Desktop.run

    def grab(self, box):
        """What the screen shows of (left, top, width, height) of the programs' X screen."""
        left, top = self.origin
        x, y, width, height = box
        return self.host.screenshot().crop((left + x, top + y, left + x + width, top + y + height))

    def click(self, x, y):
        """A click at (x, y) of the programs' X screen."""
        left, top = self.origin
        self.host.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"])


class KWinX11(_WindowManager):
    """kwin_x11 on the test's Xvfb."""

    name = "kwin_x11"
    program = "kwin_x11"
    package = "kwin-x11"

    def _start(self):
        env = self._private("kwin-", self.host.env, home=True)
        # No compositing: the stacking of windows, which is what the tests look at,
        # is the same, and the CPU renderer's frames would only load a busy machine.
        env.update(QT_QPA_PLATFORM="xcb", KWIN_COMPOSE="N")
        # KWin asks its session bus for its global shortcuts service.
        self._launch(["kwin_x11", "--replace"], self._buses(env))
        self._until_managed()
        self.env = self.host.env


class KWinWayland(_WindowManager):
    """KWin's Wayland session in a window of the test's Xvfb, its output width x
    height, with XWayland. Debian's kwin_wayland carries a file capability
    (cap_sys_resource) that a container may refuse to grant ("Operation not
    permitted"); a copy of the binary, which has none, runs anywhere."""

    name = "KWin's Wayland session"
    program = "kwin_wayland"
    package = "kwin-wayland"
    SOCKET = "wayland-kwin-test"

    def _start(self):
        env = self._private("kwin-", self.host.env, home=True)
        program = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), program)
        # The software renderer: there is no GPU to draw with.
        env.update(KWIN_COMPOSE="Q")
        # KWin starts the programs it is given once Wayland and XWayland are up,
        # with DISPLAY naming the XWayland: this one says which display that is.
        # (Each program is one argument, a command line KWin splits itself.)
        said = os.path.join(self.runtime, "xwayland-display")
        script = os.path.join(self.runtime, "say-display.sh")
        with open(script, "w") as f:
            f.write(f'echo "$DISPLAY" > {said}.part && mv {said}.part {said}\n')
        width, height = self.size
        xwayland = self._nest(
            [
                program,
                "--x11-display",
                self.host.env["DISPLAY"],
                f"--width={width}",
                f"--height={height}",
                "--xwayland",
                f"--socket={self.SOCKET}",
                "--",
                f"sh {script}",
            ],
            self._buses(env),
            lambda: os.path.exists(said) and {"DISPLAY": open(said).read().strip()},
            "KDE Wayland Compositor",
        )
        self.env = self._nested_env(self.SOCKET, xwayland)


class _GnomeShell:
    """GNOME Shell's own start, which a test's desktop goes without: it opens
    the overview over the windows, and notifications (such as the one that warns
    of a session as root) over the top of the screen. Its D-Bus method Eval,
    answered in its unsafe mode alone, closes both."""

    def shell(self, script):
        """What the shell's JavaScript `script` comes to, as its text, or None
        while the shell does not answer."""
        out = subprocess.run(
            [
                "dbus-send",
                "--session",
                "--print-reply",
                "--dest=org.gnome.Shell",
                "/org/gnome/Shell",
                "org.gnome.Shell.Eval",
                f"string:{script}",
            ],
            env=self.bus_env,
            capture_output=True,
            text=True,
            timeout=DEADLINE,
        ).stdout
        found = re.search(r'boolean true\s+string "(.*)"', out, re.DOTALL)
        return found.group(1) if found else None

    def _xwayland(self):
        """{"DISPLAY": ..., "XAUTHORITY": ...} of the shell's XWayland, which it
        puts in its own environment for the programs it starts; None before."""
        said = {name: self.shell(f"imports.gi.GLib.getenv('{name}')") for name in ("DISPLAY", "XAUTHORITY")}
        if not all(said.values()) or "null" in said.values():
            return None
        return {name: json.loads(value) for name, value in said.items()}

    def _clear_screen(self):
        self._until(lambda: self.shell("Main.layoutManager._startingUp") == "false", "GNOME Shell to start")
        self.shell(
            "Main.messageTray.bannerBlocked = true;"
            " Main.messageTray.getSources().forEach(s => s.destroy());"
            " Main.overview.hide();"
        )
        self._until(
            lambda: self.shell("Main.overview.visible || Main.overview.animationInProgress") == "false",
            "GNOME Shell's overview to close",
        )


class MutterX11(_WindowManager):
    """mutter, GNOME's window manager, on the test's Xvfb."""

    name = "mutter on X11"
    program = "mutter"
    package = "mutter"

    def _start(self):
        env = self._buses(self._private("mutter-", self.host.env, home=True))
        self._launch(["mutter", "--x11", "--replace", "--sm-disable"], env)
        self._until_managed()
        self.env = self.host.env


class GnomeShellX11(_GnomeShell, _WindowManager):
    """GNOME Shell on the test's Xvfb, as GNOME's session on X11 has it: mutter's
    window management, with the shell's own rules on top (a modal dialog
    attached to its window)."""

    name = "GNOME Shell on X11"
    program = "gnome-shell"
    package = "gnome-shell"

    def _start(self):
        env = self._buses(self._private("gnome-shell-", self.host.env, home=True), system=True)
        self._launch(["gnome-shell", "--x11", "--replace", "--unsafe-mode"], env)
        self._until_managed()
        self._clear_screen()
        self.env = self.host.env


class GnomeShellWayland(_GnomeShell, _WindowManager):
    """GNOME Shell's Wayland session in a window of the test's Xvfb, its output
    width x height, with XWayland. It asks the system's services (the login
    manager, the locale) and ends without a system bus: it has a bus of its own,
    with none of them on it."""

    name = "GNOME Shell's Wayland session"
    program = "gnome-shell"
    package = "gnome-shell"
    SOCKET = "wayland-gnome-test"

    def _start(self):
        env = self._private("gnome-shell-", self.host.env, home=True)
        # The size of the nested output, as mutter takes it when it has no monitor to ask.
        env["MUTTER_DEBUG_DUMMY_MODE_SPECS"] = "{}x{}".format(*self.size)
        env = self._buses(env, system=True)
        xwayland = self._nest(
            ["gnome-shell", "--nested", "--wayland", "--wayland-display", self.SOCKET, "--unsafe-mode"],
            env,
            self._xwayland,
            "gnome-shell",
        )
        self._clear_screen()
        self.env = self._nested_env(self.SOCKET, xwayland)


class X11Windows:
    """The windows on a desktop's X server, as its window manager has them: the
    program's windows where they are X11 windows (on X11, and under XWayland)."""

    def __init__(self, desktop):
        self.desktop = desktop

    def _run(self, args):
        return self.desktop.x11(args, check=False).stdout

    def find(self, title):
        """The shown windows titled `title`."""
        return [int(w) for w in self._run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]).split()]

    def geometry(self, wid):
        """(left, top, width, height) of a window's client area on the screen."""
        info = self.desktop.x11(["xwininfo", "-id", str(wid)]).stdout
        field = lambda label: int(info.split(label + ":", 1)[1].split()[0])
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def stacking(self):
        """The windows the window manager manages, bottom to top (_NET_CLIENT_LIST_STACKING)."""
        return [
            int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]))
        ]

    def transient_for(self, wid):
        """The window `wid` is transient for (WM_TRANSIENT_FOR), or None."""
        found = re.search(r"window id # (0x[0-9a-f]+)", self._run(["xprop", "-id", str(wid), "WM_TRANSIENT_FOR"]))
        return int(found.group(1), 16) if found else None

    def active(self):
        """The window the window manager has given the keyboard focus (_NET_ACTIVE_WINDOW), or None."""
        found = re.search(r"window id # (0x[0-9a-f]+)", self._run(["xprop", "-root", "_NET_ACTIVE_WINDOW"]))
        return int(found.group(1), 16) if found and int(found.group(1), 16) else None

    def round_trip(self, wid):
        """Returns once the window manager has handled what reached it before the
        call. The state it sets (left out of pagers) changes neither the stacking
        nor the focus."""
        wm_round_trip(self.desktop.x11, wid, "skip_pager")

    def close(self, title):
        """Asks the window titled `title` to close, as its close button does."""
        self._run(["wmctrl", "-c", title])


class ShellWindows:
    """The windows of GNOME Shell's desktop as the shell has them (through its
    Eval): Wayland windows too, which no X tool sees. The ids are the shell's."""

    def __init__(self, desktop):
        self.desktop = desktop

    def _ask(self, script):
        said = self.desktop.shell(script)
        return json.loads(said) if said else None

    def _window(self, wid):
        return f"global.display.list_all_windows().find(w => w.get_id() == {int(wid)})"

    def find(self, title):
        return (
            self._ask(
                f"global.display.list_all_windows().filter(w => w.get_title() == {json.dumps(title)}"
                " && w.showing_on_its_workspace()).map(w => w.get_id())"
            )
            or []
        )

    def geometry(self, wid):
        """(left, top, width, height) of a window's frame on the screen (with the
        title bar a Wayland program draws itself)."""
        rect = self._ask(f"(r => [r.x, r.y, r.width, r.height])({self._window(wid)}.get_frame_rect())")
        return tuple(rect)

    def stacking(self):
        return (
            self._ask("global.display.sort_windows_by_stacking(global.display.list_all_windows()).map(w => w.get_id())")
            or []
        )

    def transient_for(self, wid):
        return self._ask(f"(p => p ? p.get_id() : null)({self._window(wid)}.get_transient_for())")

    def active(self):
        return self._ask("global.display.focus_window ? global.display.focus_window.get_id() : null")

    def round_trip(self, wid):
        """Returns once the shell has handled what reached it before the call: it
        answers Eval in its main loop, after the events that came first."""
        self._ask("null")

    def close(self, title):
        self.desktop.shell(
            f"global.display.list_all_windows().filter(w => w.get_title() == {json.dumps(title)})"
            ".forEach(w => w.delete(global.get_current_time()))"
        )
