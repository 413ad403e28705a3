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
cd "$repo" || exit 2
suite="fresh machine"
source scripts/checks.sh

# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
as_root() { [[ $(id -u) -eq 0 ]]; }
record "runs as root: it makes a Debian system and chroots into it" as_root || finish
set_up "installing dependencies" scripts/install-deps.sh --tests --fresh-machine || finish

work=$repo/build/fresh-machine
rm -rf --one-file-system "$work"
run_suite "the README on a fresh Debian" -- /usr/bin/python3 tests/fresh_machine/check_fresh_machine.py "$repo" "$work"
finish
