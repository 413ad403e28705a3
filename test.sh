#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the Linux build with its unit and end-to-end tests, the benchmark, then the
# 32-bit Windows build and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh --tests --windows
cmake --preset linux
cmake --build --preset linux -j"$(nproc)"
ctest --preset linux -j2

echo "== benchmark =="
bench/run-bench.sh build/linux

echo "== windows =="
scripts/test-windows.sh
