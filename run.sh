#!/usr/bin/env bash
# Installs what is missing, builds the demo and starts it with our own module.
# Builds the program and its module alone: the tests need more (./test.sh).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j"$(nproc)"

# The demo looks for its module in the directory it starts in, where the build put ours.
cd build/linux
exec app/tessarine
