#!/usr/bin/env bash
# Builds libopenmpt for Windows (see build-libopenmpt.sh); prints the install prefix.
# Usage: scripts/build-libopenmpt-mingw.sh [i686|x86_64]   (default i686)
exec "$(dirname "$0")/build-libopenmpt.sh" "${1:-i686}"
