#!/usr/bin/env bash
# Builds the web folder (build/web/site) and runs the web part's tests: the folder's
# files with their sizes and SIMD instructions (tests/web/check_site.py),
# scene-replay built for WebAssembly against the native one, with how much slower
# it runs (tests/web/check_replay.py), then the page in headless Chromium and
# Firefox and in WebKit's MiniBrowser on a private X display
# (tests/web/page.test.mjs), with its start-up and CPU time per tick;
# screenshots and the recorded music go to build/web/shots.
# Ends with a "web: N passed, N failed (S s)" line over all of them; exits
# non-zero on any failure.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 2
suite=web
source scripts/checks.sh
python=/usr/bin/python3
site=build/web/site
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step "building the web folder"
set_up "the web folder builds" scripts/build-web.sh || finish
run_suite "web folder" -- $python tests/web/check_site.py $site

step "scene-replay in WebAssembly against the native one"
native=
for dir in build/dev build/linux; do
  [[ -x $dir/tools/scene-replay/scene-replay ]] && { native=$dir/tools/scene-replay/scene-replay; break; }
done
# shellcheck disable=SC2317 # called through set_up (shellcheck sees no call)
native_replay() {
  scripts/install-deps.sh && cmake --preset dev >/dev/null &&
    cmake --build --preset dev --target scene-replay -j2 >/dev/null
}
if [[ -z $native ]]; then
  native=build/dev/tools/scene-replay/scene-replay
  set_up "the native scene-replay builds" native_replay
fi
run_suite "scene replay" -- $python tests/web/check_replay.py "$native" build/web/tools/scene-replay/scene-replay.js

step "the page in Chromium, Firefox and WebKit"
# shellcheck disable=SC2317 # called through set_up (shellcheck sees no call)
reference() {
  cp "$site/$(fact MODULE_NAME)" "$scratch/reference.xm" &&
    (cd "$scratch" && openmpt123 --quiet --render --samplerate 44100 --output-type raw --no-float --repeat -1 \
      --end-time 40 reference.xm >/dev/null 2>&1) && [[ -s $scratch/reference.xm.raw ]]
}
# A run that dies is cut short at the hang bound of its slowest case, never waited on forever.
set_up "openmpt123 renders the reference" reference &&
  run_suite "web page (chromium)" "web page (firefox)" "web page (webkit)" -- \
    timeout --kill-after=10 1500 node tests/web/page.test.mjs --site $site --error-site build/web/error-box-site \
    --music-calls build/web/music-calls --reference "$scratch/reference.xm.raw" --shots build/web/shots
finish
