#!/usr/bin/env bash
# Runs the benchmarks: the scene's tick (the figures, then the ratios the engine is
# held to) and what decoding the music costs. Takes well under two minutes. Extra
# arguments go to the scene benchmark and win over the defaults here, e.g.
# --benchmark_repetitions=1 --benchmark_min_time=0.05.
# Usage: bench/run-bench.sh [BUILD_DIR] [benchmark flags...]
set -euo pipefail
build=${1:-build/dev}
shift || true
# Colour only on a terminal that shows it: elsewhere (a log, TERM=dumb) its codes are noise.
colour=--benchmark_color=true
[[ -t 1 && ${TERM:-dumb} != dumb ]] || colour=--benchmark_color=false
# Five short repetitions: the ratios use the fastest of each, which a busy machine disturbs least.
"$build/bench/scene_bench" "$colour" --benchmark_repetitions=5 --benchmark_min_time=0.1 "$@"
# One iteration is one second of music: the CPU column is decoding time per second.
"$build/bench/music_decode_bench" "$colour" --benchmark_min_time=0.2
