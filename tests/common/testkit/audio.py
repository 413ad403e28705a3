"""Sound as the tests hear it: 16-bit stereo captures read into numbers, and
compared with libopenmpt's own player rendering the same module."""

import os
import shutil
import struct
import subprocess
import threading
import time

import numpy

from testkit.facts import RATE


def read_samples(path):
    """Interleaved stereo samples of a raw 16-bit little-endian file, as int32 so that
    differences cannot wrap; empty when the file is missing."""
    if not os.path.exists(path):
        return numpy.zeros(0, dtype=numpy.int32)
    data = open(path, "rb").read()
    return numpy.frombuffer(data[: len(data) // 2 * 2], dtype="<i2").astype(numpy.int32)


def read_wav(path):
    """(rate, interleaved stereo samples) of a 16-bit PCM WAV file whose sizes may never
    have been filled in (a capture cut off by the program's end)."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or len(data) <= 44:
        raise AssertionError(f"{path} holds no WAV data")
    position, rate = 12, None
    while position + 8 <= len(data):
        chunk, size = data[position : position + 4], struct.unpack("<I", data[position + 8 - 4 : position + 8])[0]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[position + 8 : position + 24])
            if (tag, channels, bits) != (1, 2, 16):
                raise AssertionError(f"{path} is not 16-bit stereo PCM: {tag} {channels} {bits}")
        if chunk == b"data":
            body = data[position + 8 :]
            return rate, numpy.frombuffer(body[: len(body) // 4 * 4], dtype="<i2").astype(numpy.int32)
        position += 8 + size
    raise AssertionError(f"{path} has no data chunk")


def captured_seconds(path):
    """How much sound a 16-bit stereo capture holds so far."""
    return os.path.getsize(path) / (RATE * 4) if os.path.exists(path) else 0.0


def holds_sound(path):
    """Whether a capture holds anything but silence so far."""
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        return bool(f.read().strip(b"\0"))


def from_first_sound(samples):
    """The samples from the first frame that is not silent on."""
    loud = numpy.flatnonzero(samples)
    return samples[loud[0] - loud[0] % 2 :] if len(loud) else samples[:0]


def correlation(a, b):
    """Pearson's correlation of two sample runs over their common length."""
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    x = numpy.asarray(a[:n], dtype=float)
    y = numpy.asarray(b[:n], dtype=float)
    x, y = x - x.mean(), y - y.mean()
    scale = numpy.sqrt(numpy.dot(x, x) * numpy.dot(y, y))
    return float(numpy.dot(x, y) / scale) if scale else 0.0


def rms(samples):
    return float(numpy.sqrt(numpy.mean(numpy.square(samples, dtype=float)))) if len(samples) else 0.0


def mono(samples):
    return numpy.asarray(samples, dtype=float).reshape(-1, 2).sum(axis=1)


def lag_of(capture, reference):
    """How many frames into capture the reference begins: the strongest
    cross-correlation of the two mono mixes."""
    a, b = mono(capture), mono(reference)
    length = 1 << int(numpy.ceil(numpy.log2(len(a) + len(b))))
    lags = numpy.fft.irfft(numpy.fft.rfft(a, length) * numpy.conj(numpy.fft.rfft(b, length)), length)
    return int(numpy.argmax(lags[: len(a)]))


def openmpt_render(module, seconds, workdir, repeat=True):
    """libopenmpt's own player renders the module at the program's rate, looping
    unless told otherwise, for the given seconds."""
    copy = os.path.join(workdir, "reference-" + os.path.basename(module))
    shutil.copyfile(module, copy)
    subprocess.run(
        [
            "openmpt123",
            "--quiet",
            "--render",
            "--samplerate",
            str(RATE),
            "--output-type",
            "raw",
            "--no-float",
            "--dither",
            "0",
            *(["--repeat", "-1"] if repeat else []),
            "--end-time",
            str(seconds),
            "--force",
            copy,
        ],
        check=True,
        capture_output=True,
        timeout=300,
    )
    return read_samples(copy + ".raw")


def module_seconds(module):
    """The module's length without repeats, as openmpt123 reports it."""
    info = subprocess.run(["openmpt123", "--info", module], capture_output=True, text=True, timeout=60).stdout
    minutes, seconds = info.split("Duration...:")[1].split()[0].split(":")
    return int(minutes) * 60 + float(seconds)


class CaptureWatch:
    """Follows a capture file as the program writes it (SDL's disk driver writes in
    real time), noting the clock time of its first sound that is not silence."""

    def __init__(self, path, interval=0.02):
        self.path = path
        self.first_sound_at = None
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._follow, args=(interval,), daemon=True)
        self._thread.start()

    def _follow(self, interval):
        position = 0
        while not self._done.wait(interval):
            try:
                with open(self.path, "rb") as f:
                    f.seek(position)
                    data = f.read()
            except OSError:
                continue
            position += len(data)
            if data.strip(b"\0"):
                self.first_sound_at = time.monotonic()
                return

    def stop(self):
        self._done.set()
        self._thread.join(5)
