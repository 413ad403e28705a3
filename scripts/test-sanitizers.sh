#!/usr/bin/env bash
# Builds the sanitizer presets and runs their tests, stopping at the first report:
#  asan  AddressSanitizer and UndefinedBehaviorSanitizer: every unit and
#        end-to-end test of the Linux build (ctest --preset asan);
#  tsan  ThreadSanitizer: the sound library's tests, whose output thread renders
#        while the calls come from another, then the program itself, started
#        under Xvfb with music through SDL's disk driver and closed again.
# Leaks inside other people's libraries are suppressed by tests/leak-suppressions.txt,
# one commented entry each; nothing of ours is. Prints the time of each step.
# Usage: scripts/test-sanitizers.sh [asan] [tsan]   (default: both)
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo" || exit 2
presets=("$@")
(( ${#presets[@]} )) || presets=(asan tsan)

suite=sanitizers
source scripts/checks.sh

# shellcheck disable=SC2317 # called through set_up (shellcheck sees no call)
asan_build() { cmake --preset asan >/dev/null && cmake --build --preset asan -j2 >/dev/null; }

# Only what the thread checks need: the sound library's tests, the program, our module.
# shellcheck disable=SC2317 # called through set_up (shellcheck sees no call)
tsan_build() { cmake --preset tsan >/dev/null && cmake --build --preset tsan -j2 >/dev/null; }
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
tsan_tests() {
  # Players of other people's modules and of notes test decoding, not threads; they
  # run in the other builds.
  step "tsan: sound library tests"
  run_suite -- without_disk_notice env SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 build/tsan/tests/music/music_tests \
    --gtest_filter='-Heroes/*:Composer/*:Notes/*' --gtest_brief=1 --gtest_output="xml:$(record_path "tsan sound library")"
  # The calls, the library's workers and a device thread that opens and closes late.
  step "tsan: sound library over a slow device"
  run_suite -- build/tsan/tests/music/music_device_tests --gtest_brief=1 \
    --gtest_output="xml:$(record_path "tsan sound library over a slow device")"
  step "tsan: the program starts, plays and closes"
  run_suite e2e.hostile_modules -- /usr/bin/python3 tests/e2e/test_hostile_modules.py build/tsan/app/tessarine \
    "build/tsan/$(fact MODULE_NAME)" "our module" missing
}

for preset in "${presets[@]}"; do
  case $preset in
    asan) step "asan" && set_up "asan build" asan_build &&
            step "asan: unit and end-to-end tests" && ctest_suite asan --preset asan -j2 ;;
    tsan) step "tsan" && set_up "tsan build" tsan_build && tsan_tests ;;
    *) echo "unknown preset $preset" >&2; exit 2 ;;
  esac
done
finish
