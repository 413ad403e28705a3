#!/usr/bin/env bash
# Our module as a second, independent player reads it: Debian's xmp must load
# it without complaint, find every sample, and play it for the expected time.
# Usage: xmp_check.sh MODULE MIN_SECONDS MAX_SECONDS
set -euo pipefail
module=$1 min_seconds=$2 max_seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "xmp_check: $*" >&2; exit 1; }

report=$(xmp --norc --load-only -v "$module" 2>&1) || fail "xmp cannot load $module"
if grep -qiE 'warn|error|invalid|unsupported|corrupt|truncat' <<<"$report"; then
  fail "xmp complains about $module: $report"
fi
field() { sed -n "s/^$1 *: *\([0-9]*\).*/\1/p" <<<"$report"; }
instruments=$(field Instruments) samples=$(field Samples) channels=$(field Channels)
[[ -n $samples && $samples == "$instruments" ]] || fail "xmp found $samples samples for $instruments instruments"
(( channels >= 4 )) || fail "only $channels channels"

xmp --norc --nocmd -d wav -o "$scratch/out.wav" "$module" >/dev/null 2>&1 || fail "xmp cannot render $module"
seconds=$(soxi -D "$scratch/out.wav")
awk -v s="$seconds" -v lo="$min_seconds" -v hi="$max_seconds" 'BEGIN { exit !(s >= lo && s <= hi) }' ||
  fail "xmp plays $seconds s, outside $min_seconds..$max_seconds"
peak=$(sox "$scratch/out.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
awk -v p="$peak" 'BEGIN { exit !(p > 0.05 && p < 1.0) }' || fail "peak amplitude $peak: silent or clipping"
echo "xmp: $seconds s, $channels channels, $samples samples, peak $peak"
