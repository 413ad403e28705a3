#!/usr/bin/env bash
# The README's commands on a fresh machine: a minimal Debian 12 made with
# mmdebstrap from this machine's own apt sources (apt, git and ca-certificates),
# the project cloned into it, and in it, exactly as written, ./run.sh as root
# (the window must appear on an Xvfb of this machine with the scene moving and
# the music playing, and close with exit code 0), then the Install section as a
# user and as root, then the installed menu entries started by a launcher. See
# tests/fresh_machine/check_fresh_machine.py. Needs root (mmdebstrap, chroot);
# takes several minutes, most of them apt's. Prints each step's time and ends
# with the line "fresh machine: N passed, N failed (S s)"; logs go to
# build/fresh-machine/logs.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
suite="fresh machine"
source scripts/checks.sh

if [[ $(id -u) -ne 0 ]]; then
  echo "FAIL the fresh-machine check makes a Debian system and chroots into it: it runs as root"
  failed=1
  finish
fi
scripts/install-deps.sh --tests --fresh-machine || { echo "FAIL installing dependencies"; failed=1; finish; }

work=$repo/build/fresh-machine
rm -rf --one-file-system "$work"
/usr/bin/python3 tests/fresh_machine/check_fresh_machine.py "$repo" "$work"
