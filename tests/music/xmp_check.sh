#!/usr/bin/env bash
# Our module as a second, independent player reads it: Debian's xmp must load
# it without complaint, find every sample, and play it for the expected time.
# Usage: xmp_check.sh MODULE MIN_SECONDS MAX_SECONDS
set -uo pipefail
module=$1 min_seconds=$2 max_seconds=$3
suite="xmp $(basename "$module")"
# shellcheck source=SCRIPTDIR/../../scripts/checks.sh
source "$(dirname "$0")/../../scripts/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
loads() {
  report=$(xmp --norc --load-only -v "$module" 2>&1) || return 1
  ! grep -iE 'warn|error|invalid|unsupported|corrupt|truncat' <<<"$report"
}
record "xmp loads it without complaint" loads || finish
field() { sed -n "s/^$1 *: *\([0-9]*\).*/\1/p" <<<"$report"; }
instruments=$(field Instruments) samples=$(field Samples) channels=$(field Channels)
echo "   $channels channels, $instruments instruments, $samples samples"
record "a sample for every instrument" test -n "$samples" -a "$samples" == "$instruments"
record "four channels or more" test "$channels" -ge 4

# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
renders() { xmp --norc --nocmd -d wav -o "$scratch/out.wav" "$module" >/dev/null 2>&1; }
record "xmp renders it" renders || finish
seconds=$(soxi -D "$scratch/out.wav")
peak=$(sox "$scratch/out.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
echo "   $seconds s, peak amplitude $peak"
record "plays for $min_seconds to $max_seconds s" \
  awk -v s="$seconds" -v lo="$min_seconds" -v hi="$max_seconds" 'BEGIN { exit !(s >= lo && s <= hi) }'
record "neither silent nor clipping" awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p < 1.0) }'
finish
