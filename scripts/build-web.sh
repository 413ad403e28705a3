#!/usr/bin/env bash
# Builds the web folder, build/web/site: the page, tessarine.js, tessarine.wasm,
# our module and the icon. Installs what is missing and builds libopenmpt for
# WebAssembly first (once; it is cached under build/deps).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --web
scripts/build-libopenmpt-wasm.sh >/dev/null
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j2
