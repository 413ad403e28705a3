"""Extended Modules written by the tests themselves, where a module's size is the
point: one instrument whose single 16-bit sample fills the file up to the size
asked for, struck on the first row of a one-pattern song that loops, so it plays
from the first moment and for as long as anyone listens."""

import struct

import numpy

HEADER_BYTES = 60 + 276  # "Extended Module: " ... up to the end of the order table
CHANNELS = 2
ROWS = 64
NOTE_C5 = 49


def _pattern():
    # Packed rows: a note with its instrument on the first row's first channel,
    # every other cell empty (0x80 with no field flags).
    cells = bytes([0x83, NOTE_C5, 1]) + bytes([0x80]) * (ROWS * CHANNELS - 1)
    return struct.pack("<IBHH", 9, 0, ROWS, len(cells)) + cells


def _instrument(sample_bytes):
    head = struct.pack("<I22sBH", 263, b"filler", 0, 1)
    head += struct.pack("<I", 40) + bytes(96) + bytes(48) + bytes(48) + bytes(14) + struct.pack("<H", 0) + bytes(22)
    # Forward loop over the whole sample, 16-bit (type 0x11), full volume, centred.
    sample = struct.pack("<IIIBbBBbB22s", sample_bytes, 0, sample_bytes, 64, 0, 0x11, 128, 0, 0, b"filler")
    return head + sample


def write_sized_module(path, size, seed=1):
    """A valid XM of exactly `size` bytes (even, and larger than its headers)."""
    pattern = _pattern()
    sample_bytes = size - HEADER_BYTES - len(pattern) - len(_instrument(0))
    if sample_bytes <= 0 or sample_bytes % 2:
        raise ValueError(f"no module of {size} bytes")
    header = b"Extended Module: " + b"sized by the tests".ljust(20) + b"\x1a" + b"testkit".ljust(20)
    header += struct.pack("<HIHHHHHHHH", 0x0104, 276, 1, 0, CHANNELS, 1, 1, 1, 6, 125) + bytes(256)
    # Smoothed noise: no two stretches of the sound alike, so a capture lines up
    # with a render in one place only.
    frames = sample_bytes // 2
    noise = numpy.random.default_rng(seed).integers(-30000, 30000, frames, dtype=numpy.int32)
    smooth = (noise + numpy.roll(noise, 1) + numpy.roll(noise, 2) + numpy.roll(noise, 3)) // 4
    delta = numpy.diff(smooth, prepend=0).astype(numpy.int16)  # wraps as the format means it to
    with open(path, "wb") as f:
        f.write(header)
        f.write(pattern)
        f.write(_instrument(sample_bytes))
        f.write(delta.astype("<i2").tobytes())
    return path
