#!/usr/bin/env bash
# Builds libopenmpt for WebAssembly (see build-libopenmpt.sh) into
# build/deps/libopenmpt-wasm/prefix; prints the install prefix.
exec "$(dirname "$0")/build-libopenmpt.sh" wasm
