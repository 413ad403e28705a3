#!/usr/bin/env bash
# Runs the scene benchmark: the figures, then the ratios the engine is held to.
# Takes well under two minutes. Extra arguments go to the benchmark and win over
# the defaults here, e.g. --benchmark_repetitions=1 --benchmark_min_time=0.05.
# Usage: bench/run-bench.sh [BUILD_DIR] [benchmark flags...]
set -euo pipefail
build=${1:-build/linux}
shift || true
# Five short repetitions: the ratios use the fastest of each, which a busy machine disturbs least.
exec "$build/bench/scene_bench" --benchmark_repetitions=5 --benchmark_min_time=0.1 "$@"
