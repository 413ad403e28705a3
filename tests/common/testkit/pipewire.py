"""A PipeWire of the test's own, as a desktop runs it: the daemon, its session
manager (WirePlumber) and its PulseAudio server (pipewire-pulse), on a session
bus and in a runtime folder of their own, with one null sink, so nothing
system-wide is touched and two tests side by side never meet. Its graph runs at
44100 Hz, the program's rate, so what reaches the sink is what was played,
sample for sample. A program reaches it through env(), by either of SDL's
drivers; record() hears the null sink; streams() is what pw-dump reports of the
streams playing; cycle() measures the graph's cycle while something plays.
stop() freezes the three daemons (a hung sound server), cont() thaws them,
kill() takes them away. Everything dies with the test."""

import json
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from testkit import processes
from testkit.facts import RATE
from testkit.pulse import SINK, hear_sink
from testkit.report import DEADLINE, eventually
from testkit.x11 import read_line

GRAPH_CONFIG = f"""\
context.properties = {{
    default.clock.rate = {RATE}
    default.clock.allowed-rates = [ {RATE} ]
}}
"""


class PipeWireServer(processes.Fixture):
    def __init__(self):
        self.folder = None
        self.daemons = []
        self.bus = None
        self.logs = []

    def _set_up(self):
        began = time.monotonic()
        self.folder = tempfile.mkdtemp(prefix="pipewire-")
        self.runtime = os.path.join(self.folder, "rt")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.folder, "config", "pipewire", "pipewire.conf.d")
        os.makedirs(config)
        with open(os.path.join(config, "rate.conf"), "w") as f:
            f.write(GRAPH_CONFIG)
        # No display and no bus but its own: the daemons look for nothing else.
        self.base_env = {
            k: v
            for k, v in os.environ.items()
            if k
            not in (
                "DISPLAY",
                "WAYLAND_DISPLAY",
                "DBUS_SESSION_BUS_ADDRESS",
                "PULSE_SERVER",
                "PIPEWIRE_RUNTIME_DIR",
                "PIPEWIRE_REMOTE",
            )
        }
        self.base_env.update(
            HOME=self.folder,
            XDG_RUNTIME_DIR=self.runtime,
            XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
            XDG_STATE_HOME=os.path.join(self.folder, "state"),
        )
        read_fd, write_fd = os.pipe()
        try:
            self.bus = processes.start(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_fd}"],
                env=self.base_env,
                pass_fds=(write_fd,),
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
            os.close(write_fd)
            self.base_env["DBUS_SESSION_BUS_ADDRESS"] = read_line(read_fd, DEADLINE, "the session bus")
        finally:
            os.close(read_fd)
        self._start("pipewire")
        eventually(
            lambda: self._ended() or os.path.exists(os.path.join(self.runtime, "pipewire-0")),
            DEADLINE,
            "PipeWire's socket",
        )
        self._start("wireplumber")
        self._start("pipewire-pulse")
        eventually(lambda: self._ended() or self._pactl("info").returncode == 0, DEADLINE, "pipewire-pulse to answer")
        if not self._ended():
            self._pactl("load-module", "module-null-sink", f"sink_name={SINK}", check=True)
            # The session manager makes it the default, where streams go.
            eventually(
                lambda: self._ended() or f"Default Sink: {SINK}" in self._pactl("info").stdout,
                DEADLINE,
                "the null sink to become the default",
            )
        if self._ended():
            raise RuntimeError("a PipeWire daemon ended at start:\n" + self.daemon_logs())
        self.setup_seconds = time.monotonic() - began

    def _start(self, name):
        log = open(os.path.join(self.folder, name + ".log"), "w")
        self.logs.append(log)
        self.daemons.append(processes.start([name], env=self.base_env, stdout=log, stderr=subprocess.STDOUT))

    def _ended(self):
        return any(d.poll() is not None for d in self.daemons)

    def _pactl(self, *args, check=False):
        return subprocess.run(
            ["pactl", *args],
            env=dict(self.base_env, **self.env("pulseaudio")),
            capture_output=True,
            text=True,
            timeout=DEADLINE,
            check=check,
        )

    def daemon_logs(self):
        return "\n".join(f"{log.name}:\n{open(log.name).read()}" for log in self.logs)

    def env(self, driver):
        """What a program needs to play through this server by SDL's driver
        `driver` ("pulseaudio" or "pipewire")."""
        return {
            "PULSE_SERVER": f"unix:{self.runtime}/pulse/native",
            "PIPEWIRE_RUNTIME_DIR": self.runtime,
            "SDL_AUDIODRIVER": driver,
        }

    def record(self, latency_ms=20):
        """Hears the null sink from now on; stop() the Recording when done. The
        graph runs at the shortest latency any stream asks for, the recorder's
        included: one that is to leave the cycle to the program asks for a long one."""
        return hear_sink(dict(self.base_env, **self.env("pulseaudio")), latency_ms)

    def streams(self, binary):
        """The properties of each playing stream of the program `binary`, as pw-dump reports them."""
        dump = subprocess.run(["pw-dump"], env=self.base_env, capture_output=True, text=True, timeout=DEADLINE)
        objects = {
            item.get("id"): ((item.get("info") or {}).get("props") or {}, item.get("type", ""))
            for item in json.loads(dump.stdout or "[]")
        }
        return [
            props
            for props, kind in objects.values()
            if kind.endswith(":Node")
            and props.get("media.class") == "Stream/Output/Audio"
            and objects.get(props.get("client.id"), ({}, ""))[0].get("application.process.binary") == binary
        ]

    def cycle(self, seconds=2.0):
        """The graph's cycle while it runs, as its profiler measures it: (the median
        period in milliseconds, the quantum in frames at the graph's rate)."""
        path = os.path.join(self.folder, "profile.log")
        # It writes its plots where it runs: in the server's folder, which goes with it.
        proc = processes.start(
            ["pw-profiler", "-o", path],
            cwd=self.folder,
            env=self.base_env,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        # The profile's length is what is measured over: the time is the case, not a wait.
        time.sleep(seconds)
        proc.send_signal(signal.SIGINT)
        processes.wait_exit(proc, DEADLINE)
        try:
            # The first column is each cycle's measured period in microseconds.
            periods = [int(line.split()[0]) for line in open(path) if line.split()]
        except OSError:
            periods = []
        if not periods:
            return None, None
        period = statistics.median(periods)
        return period / 1000, round(period * RATE / 1e6)

    def _signal(self, number):
        for daemon in self.daemons:
            if daemon.poll() is None:
                daemon.send_signal(number)

    def stop(self):
        """Freezes the daemons: they hold their sockets and clients but answer nothing."""
        self._signal(signal.SIGSTOP)

    def cont(self):
        self._signal(signal.SIGCONT)

    def kill(self):
        """Takes the daemons away: their clients see their connections end."""
        self._signal(signal.SIGKILL)
        for daemon in self.daemons:
            daemon.wait()

    def __exit__(self, *exc):
        self.kill()
        if self.bus is not None:
            processes.stop(self.bus)
        for log in self.logs:
            log.close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
