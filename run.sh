#!/usr/bin/env bash
# Installs what is missing, builds the demo and starts it with our own module.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target tessarine default_module -j"$(nproc)"

# The demo looks for "hahaha.xm" in the directory it starts in.
cd build/linux
exec app/tessarine
