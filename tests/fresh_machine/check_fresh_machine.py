#!/usr/bin/python3
"""The README's commands on a fresh machine, as a new user meets them.

The machine: a minimal Debian 12 made by mmdebstrap from this machine's own apt
sources, holding apt, git and ca-certificates and nothing else, with the project
cloned into it twice: for root, and for a user of its own. Commands run in it
through chroot, in a private mount namespace with /proc, /sys, /dev and the X
socket folder of the test's Xvfb bound in, from a login shell with nothing of
ours in its environment but DISPLAY and SDL's disk driver, which writes what
the program plays to a file.

 1. As root, the README's first command, exactly as written (./run.sh): it
    installs what it needs, builds and starts the demo. Its window must appear
    with the scene moving and the music playing; closing it ends the command
    with exit code 0.
 2. The Install section's commands (up to the Windows zip), in order, exactly as
    written, in the user's clone: those marked "as root" as root, the others as
    the user. So a root install comes before the user's own into ~/.local, from
    the same build, and the .deb is made and installed.
 3. What they installed: the .deb's menu entry started as root, and the user's
    own entry started as the user, by `gio launch`, from login shells whose PATH
    lacks the program's folder (/usr/games, ~/.local/bin). Each starts the
    program its entry names, in its module's folder, with the music playing.

Prints each step's time and the closing line "the README on a fresh Debian: N
passed, N failed (S s)"; exits 1 on any failure. Usage: check_fresh_machine.py REPO WORKDIR
(WORKDIR/root, the machine, is removed at the end; WORKDIR/logs is kept).
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

from testkit import X11Session, check, eventually, finish, require_tools
from testkit.audio import correlation, from_first_sound, openmpt_render, read_samples, rms
from testkit.facts import APP_ID, FLAKE_COLOUR, LOGO_GREY, MODULE_NAME, RATE, TITLE

USER, UID, HOME = "ada", 1000, "/home/ada"
LISTEN_SECONDS = 3
# Bounds that mean a hang, sized for a slow machine downloading from a slow mirror.
MACHINE_DEADLINE = 30 * 60
COMMAND_DEADLINE = 45 * 60
WINDOW_DEADLINE = 60


def took(start):
    return f"{time.monotonic() - start:.0f} s"


def demo_window(x):
    found = x.find_windows(f"^{TITLE}$")
    return found[0] if found else None


def window_pid(x, wid):
    found = re.search(r"= (\d+)", x.run(["xprop", "-id", str(wid), "_NET_WM_PID"], check=False).stdout)
    return int(found.group(1)) if found else None


class Machine:
    """The fresh Debian: made, given a user and the project's clones, and run commands in."""

    def __init__(self, root, x, logs):
        self.root = root
        self.display = x.env["DISPLAY"]
        self.logs = logs

    def make(self, repo):
        start = time.monotonic()
        with open(os.path.join(self.logs, "mmdebstrap.log"), "w") as log:
            result = subprocess.run(
                ["mmdebstrap", "--variant=apt", "--include=git,ca-certificates", "bookworm", self.root],
                stdout=log,
                stderr=subprocess.STDOUT,
                timeout=MACHINE_DEADLINE,
            )
        if not check(
            f"mmdebstrap makes a minimal Debian 12 ({took(start)})",
            result.returncode == 0,
            "" if result.returncode == 0 else f"exit code {result.returncode}, see {log.name}",
        ):
            return False
        with open(f"{self.root}/etc/passwd", "a") as f:
            f.write(f"{USER}:x:{UID}:{UID}:Ada:{HOME}:/bin/bash\n")
        with open(f"{self.root}/etc/group", "a") as f:
            f.write(f"{USER}:x:{UID}:\n")
        os.makedirs(self.root + HOME, mode=0o755)
        os.makedirs(f"{self.root}/tmp/.X11-unix", exist_ok=True)
        for clone, owner in (("/root/tessarine", 0), (f"{HOME}/tessarine", UID)):
            subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", repo, self.root + clone], check=True)
            if owner:
                subprocess.run(["chown", "-R", f"{owner}:{owner}", self.root + HOME], check=True)
        return True

    def start(self, user, command, log_name, capture=None):
        """COMMAND in a login shell of USER (root or the user) on the fresh machine."""
        home = "/root" if user == "root" else HOME
        env = {"HOME": home, "USER": user, "LOGNAME": user, "SHELL": "/bin/bash", "DISPLAY": self.display}
        if capture:
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
        userspec = [] if user == "root" else [f"--userspec={UID}:{UID}"]
        enter = " && ".join(
            [
                f"mount -t proc proc {self.root}/proc",
                f"mount --rbind /sys {self.root}/sys",
                f"mount --rbind /dev {self.root}/dev",
                f"mount --bind /tmp/.X11-unix {self.root}/tmp/.X11-unix",
                shlex.join(
                    [
                        "exec",
                        "chroot",
                        *userspec,
                        self.root,
                        "/usr/bin/env",
                        "-i",
                        *(f"{k}={v}" for k, v in env.items()),
                        "/bin/bash",
                        "-lc",
                        command,
                    ]
                ),
            ]
        )
        log = open(os.path.join(self.logs, log_name), "w")
        print(f"   $ {command}    ({'as root' if user == 'root' else 'as ' + user}; log {log.name})", flush=True)
        return subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", enter],
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=subprocess.STDOUT,
        )

    def run(self, user, command, log_name):
        start = time.monotonic()
        proc = self.start(user, command, log_name)
        try:
            code = proc.wait(COMMAND_DEADLINE)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = "none: it hung"
        return check(
            f"{command} ({took(start)})",
            code == 0,
            "" if code == 0 else f"exit code {code}; last lines: {tail(os.path.join(self.logs, log_name))}",
        )

    def processes(self):
        """Processes whose root is this machine's."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{pid}/root") == self.root:
                    found.append(int(pid))
            except OSError:
                pass
        return found


def tail(path, lines=8):
    try:
        with open(path, errors="replace") as f:
            return " | ".join(f.read().strip().splitlines()[-lines:])
    except OSError:
        return ""


def readme_commands(readme):
    """The first command of the README, and the Install section's commands up to the Windows zip, each with
    who runs it: root where the README says "as root", else the user."""
    text = open(readme, encoding="utf-8").read()
    code = lambda part: [line[4:] for line in part.splitlines() if line.startswith("    ") and line.strip()]
    first = code(text.split("\n## ", 2)[1])[0]
    install = text.split("\n## Install\n", 1)[1].split("\n## ", 1)[0].split("**The Windows zip**", 1)[0]
    return first, [("root" if re.search(r"#\s*as root\b", line) else USER, line) for line in code(install)]


def watch_demo(x, machine, started, capture, module, expect_program=None, proc=None):
    """The demo just started on the machine: its window appears with the scene moving, it plays MODULE,
    and closing the window ends it. Returns the exit code when PROC is the demo's command, else None."""
    try:
        wid = eventually(
            lambda: demo_window(x) or (proc is not None and proc.poll() is not None),
            COMMAND_DEADLINE if proc else WINDOW_DEADLINE,
            "the demo's window, or its command's end",
            interval=0.5,
        )
    except AssertionError as e:
        wid, failure = None, str(e)
    else:
        failure = f"no window; the command ended with exit code {proc.returncode}" if wid is True else ""
        wid = None if wid is True else wid
    if not check(f"the window appears ({took(started)} after the command started)", wid is not None, failure):
        return None
    pid = window_pid(x, wid)
    if expect_program:
        try:
            program = os.readlink(f"/proc/{pid}/exe")
            folder = os.readlink(f"/proc/{pid}/cwd")
        except (OSError, TypeError):
            program = folder = None
        check(
            f"it is {expect_program}, started in the module's folder",
            program == machine.root + expect_program and folder == machine.root + os.path.dirname(module),
            f"program {program}, folder {folder}",
        )

    def scene():
        image = x.grab(wid)
        pixels = image.width * image.height
        field = sum(1 for p in image.getdata() if p == LOGO_GREY)
        white = sum(1 for p in image.getdata() if p == FLAKE_COLOUR)
        return image, field > pixels // 2 and white >= 9, f"{field} grey and {white} white of {pixels} pixels"

    try:
        first, _, _ = eventually(lambda: (shown := scene())[1] and shown, WINDOW_DEADLINE, "the scene with its flakes")
        eventually(lambda: x.grab(wid).tobytes() != first.tobytes(), WINDOW_DEADLINE, "the scene to move")
        check("the scene: the logo's grey field, white flakes, moving from tick to tick", True)
    except AssertionError as e:
        check("the scene: the logo's grey field, white flakes, moving from tick to tick", False, f"{e}; {scene()[2]}")

    path = machine.root + capture
    wanted = LISTEN_SECONDS * 2 * RATE
    try:
        eventually(
            lambda: len(from_first_sound(read_samples(path))) >= wanted,
            WINDOW_DEADLINE,
            f"{LISTEN_SECONDS} s of music in the capture",
            interval=0.5,
        )
    except AssertionError as e:
        print(f"   {e}", flush=True)  # the check below says what was heard
    heard = from_first_sound(read_samples(path))[:wanted]
    with tempfile.TemporaryDirectory(dir=machine.logs) as scratch:
        reference = from_first_sound(openmpt_render(machine.root + module, LISTEN_SECONDS + 3, scratch))[:wanted]
    check(
        "the music plays: the capture is our module (correlation with openmpt123's render >= 0.99)",
        rms(heard) > 300 and correlation(heard, reference) >= 0.99,
        f"{len(heard) / 2 / RATE:.1f} s heard, rms {rms(heard):.0f}, "
        f"correlation {correlation(heard, reference):.4f}",
    )

    x.run(["wmctrl", "-c", TITLE], check=False)
    if proc:
        try:
            code = proc.wait(30)
        except subprocess.TimeoutExpired:
            code = "none: it did not end"
        check("closing the window ends it with exit code 0", code == 0, f"exit code {code}")
        return code
    try:
        eventually(lambda: not (pid and os.path.exists(f"/proc/{pid}")), WINDOW_DEADLINE, "the program to end")
        check("closing the window ends it", True)
    except AssertionError as e:
        check("closing the window ends it", False, str(e))
    return None


def check_installed(machine):
    """What the Install section left: the program in each place, its menu entries naming it by full path,
    and the user's build tree still wholly the user's."""
    root = machine.root
    for program, entry in (
        ("/usr/local/bin/tessarine", "/usr/local/share"),
        (f"{HOME}/.local/bin/tessarine", f"{HOME}/.local/share"),
        ("/usr/games/tessarine", "/usr/share"),
    ):
        path = f"{root}{entry}/applications/{APP_ID}.desktop"
        text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        exec_line = re.search(r"^Exec=(.*)$", text, re.MULTILINE)
        check(
            f"{program} is installed, and its menu entry names it by full path",
            os.access(root + program, os.X_OK) and exec_line and exec_line.group(1) == program,
            exec_line.group(1) if exec_line else f"no entry at {entry}",
        )
    foreign = []
    for folder, dirs, files in os.walk(f"{root}{HOME}/tessarine"):
        foreign += [
            os.path.join(folder, name) for name in dirs + files if os.lstat(os.path.join(folder, name)).st_uid != UID
        ]
    check("the user's build tree holds no file of root's after the root install", not foreign, " ".join(foreign[:5]))


def first_command(x, machine, command):
    print("== the README's first command, as root", flush=True)
    start = time.monotonic()
    capture = "/tmp/run-capture.raw"
    proc = machine.start("root", f"cd ~/tessarine && {command}", "first-command.log", capture)
    code = watch_demo(x, machine, start, capture, f"/root/tessarine/build/linux/{MODULE_NAME}", proc=proc)
    if proc.poll() is None:
        proc.kill()
    print(f"   {command}: {took(start)} in all, exit code {code}")


def install_section(machine, commands):
    print("== the Install section, as the user and as root", flush=True)
    start = time.monotonic()
    for number, (user, command) in enumerate(commands, 1):
        where = f"cd {HOME}/tessarine" if user == "root" else "cd ~/tessarine"
        if not machine.run(user, f"{where} && {command}", f"install-{number}.log"):
            break
    else:
        check_installed(machine)
    print(f"   the Install section: {took(start)}")


def launch_installed(x, machine):
    print("== the installed menu entries, started by gio launch without the program's folder on PATH", flush=True)
    for user, share, program in (
        ("root", "/usr/share", "/usr/games/tessarine"),
        (USER, f"{HOME}/.local/share", f"{HOME}/.local/bin/tessarine"),
    ):
        entry = f"{share}/applications/{APP_ID}.desktop"
        folder = os.path.dirname(program)
        if not check(f"{entry} is there to start", os.path.exists(machine.root + entry)):
            continue
        capture = f"/tmp/launch-{user}.raw"
        start = time.monotonic()
        shell = f"case :$PATH: in *:{folder}:*) echo {folder} is on PATH; exit 3;; esac; gio launch {entry}"
        launcher = machine.start(user, shell, f"launch-{user}.log", capture)
        code = launcher.wait(60)
        log = os.path.join(machine.logs, f"launch-{user}.log")
        if check(
            f"gio launch {entry} as {user}, {folder} not on PATH",
            code == 0,
            "" if code == 0 else f"exit code {code}: {tail(log)}",
        ):
            watch_demo(x, machine, start, capture, f"{share}/tessarine/{MODULE_NAME}", program)


def main():
    require_tools(
        "mmdebstrap", "unshare", "chroot", "git", "Xvfb", "openbox", "xdotool", "xprop", "wmctrl", "openmpt123"
    )
    repo, work = (os.path.abspath(a) for a in sys.argv[1:3])
    logs = os.path.join(work, "logs")
    os.makedirs(logs, exist_ok=True)
    first, install = readme_commands(os.path.join(repo, "README.md"))
    print(f"   the README's first command: {first}; its Install section: {len(install)} commands", flush=True)
    x = X11Session(1280, 800).__enter__()
    machine = Machine(os.path.join(work, "root"), x, logs)
    try:
        if machine.make(repo):
            first_command(x, machine, first)
            install_section(machine, install)
            launch_installed(x, machine)
    finally:
        for pid in machine.processes():  # a demo a failed check left running
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        x.__exit__(None, None, None)
        if os.environ.get("TESSARINE_KEEP_FRESH_MACHINE") != "1":
            # Nothing may hold a mount or a file of the machine while it goes.
            try:
                eventually(lambda: not machine.processes(), WINDOW_DEADLINE, "the machine's processes to end")
            except AssertionError as e:
                print(f"NOTE: {e}", flush=True)
            subprocess.run(["rm", "-rf", "--one-file-system", machine.root])
    return finish("the README on a fresh Debian")


if __name__ == "__main__":
    sys.exit(main())
