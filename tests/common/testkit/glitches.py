"""Where a recording of the music parts from the render it should equal: the
gaps (silence or stale sound let in, so the music comes later from there on)
and the skips (music lost, so it comes earlier), found by following, window by
window, how far into the render each window of the recording lies."""

import numpy

from testkit.facts import RATE

WINDOW = RATE // 20  # frames: 50 ms
SEARCH = 2 * RATE  # frames either way a lag may jump
TOLERANCE = 2  # the largest difference of two samples that are the same


def _matches(recording, reference, at, lag):
    start = at + lag
    if start < 0 or (start + WINDOW) * 2 > len(reference):
        return False
    part = recording[at * 2 : (at + WINDOW) * 2]
    return int(numpy.abs(part - reference[start * 2 : (start + WINDOW) * 2]).max()) <= TOLERANCE


def _find_lag(recording, reference, at, previous):
    """The lag nearest `previous` at which the window at `at` equals the render, or None."""
    mono = recording[at * 2 : (at + WINDOW) * 2].reshape(-1, 2).sum(axis=1).astype(float)
    low = max(0, at + previous - SEARCH)
    high = min(len(reference) // 2, at + previous + SEARCH + WINDOW)
    span = reference[low * 2 : high * 2].reshape(-1, 2).sum(axis=1).astype(float)
    if len(span) < WINDOW:
        return None
    size = 1 << int(numpy.ceil(numpy.log2(len(span) + WINDOW)))
    scores = numpy.fft.irfft(numpy.fft.rfft(span, size) * numpy.conj(numpy.fft.rfft(mono, size)), size)
    scores = scores[: len(span) - WINDOW + 1]
    candidates = numpy.argsort(scores)[::-1][:16] + low - at
    for lag in sorted(candidates, key=lambda c: abs(int(c) - previous)):
        if _matches(recording, reference, at, int(lag)):
            return int(lag)
    return None


def glitches(recording, reference):
    """(gaps, skips, unmatched): lists of (seconds into the recording, frames) for
    each gap and skip, and the seconds of windows that matched the render at no
    lag. Both are interleaved stereo, from their first sound on; the reference
    must run past the recording's end by the longest gap expected."""
    frames = len(recording) // 2
    lag = 0
    gaps, skips, unmatched = [], [], 0
    for at in range(0, frames - WINDOW, WINDOW):
        window = recording[at * 2 : (at + WINDOW) * 2]
        if not window.any() or _matches(recording, reference, at, lag):
            continue
        found = _find_lag(recording, reference, at, lag)
        if found is None:
            unmatched += 1
            continue
        (gaps if found < lag else skips).append((at / RATE, abs(found - lag)))
        lag = found
    return gaps, skips, unmatched * WINDOW / RATE


def as_rendered(music, reference, least_seconds):
    """Whether what was heard is the render, sample for sample, around the glitches
    of a machine too busy to feed the sound out in time: at least least_seconds of
    it, most of that (half or more) equal to the render at some lag. A wrong
    module, rate, mix or sample format equals it nowhere, while a busy machine's
    gaps, and the stale or torn blocks some drivers let in with them, leave the
    rest of the music as it was (how many there were is for
    scripts/stress-sound.sh to count, not a verdict here). Returns (the verdict, a
    line saying what was found); music and reference as for glitches()."""
    n = min(len(music), len(reference))
    heard = n / 2 / RATE
    gaps, skips, unmatched = glitches(music[:n], reference)
    return heard >= least_seconds and unmatched <= 0.5 * heard, (
        f"{heard:.2f} s heard, {unmatched:.2f} s of it matching nowhere; {len(gaps)} gaps "
        f"({sum(f for _, f in gaps)} frames) and {len(skips)} skips ({sum(f for _, f in skips)} frames) "
        "from a busy machine"
    )
