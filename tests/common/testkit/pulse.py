"""A PulseAudio server of the test's own: Debian's daemon run as a plain user
process with one null sink, on a socket in a throwaway folder, so nothing
system-wide is touched and two tests side by side never meet. A program reaches
it through env(); record() hears what reached the null sink. stop() freezes the
server (a hung sound server: clients connected to it wait on it for ever),
cont() thaws it, kill() takes it away. The daemon dies with the test, and with
--disallow-exit it ignores SIGTERM, so it is ended with SIGKILL."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import numpy

from testkit import processes
from testkit.facts import RATE
from testkit.report import DEADLINE, eventually

SINK = "nul"


class Recording:
    """What reached the null sink from the moment parec connected: samples as they
    come, and the clock time of the first one that was not silent."""

    def __init__(self, proc):
        self.proc = proc
        self.chunks = []
        self.first_sound_at = None
        self.began = time.monotonic()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while True:
            data = os.read(self.proc.stdout.fileno(), 65536)
            if not data:
                return
            self.chunks.append(data)
            if self.first_sound_at is None and data.strip(b"\0"):
                self.first_sound_at = time.monotonic()

    def samples(self, since=0):
        """Interleaved stereo samples heard so far, from a byte mark taken with len() on."""
        data = b"".join(self.chunks)[since:]
        return numpy.frombuffer(data[: len(data) // 4 * 4], dtype="<i2").astype(numpy.int32)

    def __len__(self):
        return sum(len(c) for c in self.chunks)

    def stop(self):
        processes.stop(self.proc, grace=2.0)
        self._thread.join(5)


def hear_sink(env, latency_ms=20):
    """A Recording of the null sink of the server `env` names (PULSE_SERVER), from now on."""
    proc = processes.start(
        [
            "parec",
            "--raw",
            "--format=s16le",
            f"--rate={RATE}",
            "--channels=2",
            f"--latency-msec={latency_ms}",
            f"--device={SINK}.monitor",
        ],
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        text=False,
        bufsize=0,
    )
    recording = Recording(proc)
    # parec passes its first samples on a second or two after it connects: until
    # it does, a sound would be heard late, and a first-sound time be wrong.
    eventually(lambda: len(recording) or proc.poll() is not None, DEADLINE, "parec to hear the sink")
    return recording


class PulseServer(processes.Fixture):
    def __init__(self):
        self.folder = None
        self.proc = None
        self.socket = None
        self.log = None

    def _set_up(self):
        began = time.monotonic()
        self.folder = tempfile.mkdtemp(prefix="pulse-")
        runtime = os.path.join(self.folder, "rt")
        os.mkdir(runtime, 0o700)
        self.socket = os.path.join(self.folder, "sock")
        # No display and no session bus: the daemon looks for neither, and loads
        # only the two modules named here (-n: no default script).
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER")}
        env.update(HOME=self.folder, XDG_RUNTIME_DIR=runtime)
        self.log = open(os.path.join(self.folder, "log"), "w")
        self.proc = processes.start(
            [
                "pulseaudio",
                "-n",
                "--daemonize=no",
                "--exit-idle-time=-1",
                "--disallow-exit",
                "--use-pid-file=no",
                "--disable-shm=yes",
                "-L",
                f"module-null-sink sink_name={SINK}",
                "-L",
                f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
            ],
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=self.log,
        )
        eventually(lambda: self.proc.poll() is not None or self._answers(), DEADLINE, "PulseAudio to answer")
        if self.proc.poll() is not None:
            raise RuntimeError("PulseAudio ended at start:\n" + open(self.log.name).read())
        self.setup_seconds = time.monotonic() - began

    def _answers(self):
        result = subprocess.run(
            ["pactl", "info"], env=dict(os.environ, **self.env()), capture_output=True, timeout=DEADLINE, check=False
        )
        return result.returncode == 0

    def env(self):
        """What a program needs to play through this server, by SDL or any other client."""
        return {"PULSE_SERVER": f"unix:{self.socket}", "SDL_AUDIODRIVER": "pulseaudio"}

    def record(self):
        """Hears the null sink from now on; stop() the Recording when done."""
        return hear_sink(dict(os.environ, **self.env()))

    def stop(self):
        """Freezes the server: it holds its socket and its clients but answers nothing."""
        self.proc.send_signal(signal.SIGSTOP)

    def cont(self):
        self.proc.send_signal(signal.SIGCONT)

    def kill(self):
        """Takes the server away: its clients see their connection end."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def __exit__(self, *exc):
        if self.proc is not None:
            self.kill()
        if self.log is not None:
            self.log.close()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)
