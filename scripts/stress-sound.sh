#!/usr/bin/env bash
# The music under load, at the output's latency and at SDL's usual one: builds
# the program as the dev preset does (build/dev, when it is not there) and once
# more with SDL's usual blocks of 1024 frames and no buffer of its own at the
# server (build/sound-1024), then records
# SECONDS of each through a private PipeWire, by SDL's PulseAudio and PipeWire
# drivers, while stress-ng keeps four CPUs busy, and prints the gaps and skips
# of every run against openmpt123's render (tests/e2e/sound_under_load.py). The
# builds take turns, ROUNDS times, so that the rest of the machine's load falls
# on both alike. A figure, not a test: it fails only when a run cannot be made.
# Usage: scripts/stress-sound.sh [SECONDS] [ROUNDS]   (default 60 s, 1 round)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
seconds=${1:-60}
rounds=${2:-1}

if [[ ! -x build/dev/app/tessarine ]]; then
  cmake --preset dev >/dev/null && cmake --build --preset dev -j2 --target tessarine default_module >/dev/null
fi
cmake --preset linux -B build/sound-1024 -DTESSARINE_SOUND_BLOCK_FRAMES=1024 -DTESSARINE_SOUND_BUFFER_MS=0 >/dev/null
cmake --build build/sound-1024 -j2 --target tessarine >/dev/null
module=build/dev/$(/usr/bin/python3 tests/common/testkit/facts.py MODULE_NAME)
PYTHONPATH=tests/common /usr/bin/python3 tests/e2e/sound_under_load.py "$module" "$seconds" "$rounds" \
  "2048-frame blocks, 500 ms buffer=build/dev/app/tessarine" "1024-frame blocks, SDL's usual=build/sound-1024/app/tessarine"
