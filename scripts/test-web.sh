#!/usr/bin/env bash
# Builds the web folder (build/web/site) and tests it: scene-replay built for
# WebAssembly prints under Node what the native one prints, then the page in
# headless Chromium and Firefox (tests/web/page.test.mjs). Prints the sizes of the
# .wasm and .js files (plain, gzip, brotli) and the page's transfer size, the SIMD
# instructions in each .wasm, how much slower the scene runs in WebAssembly than
# natively, the page's start-up and CPU time per tick; screenshots and the
# recorded music go to build/web/shots.
# Ends with a "web: N passed, N failed (S s)" line; exits non-zero on any failure.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
suite=web
source scripts/checks.sh

step "building the web folder"
record "web folder builds" scripts/build-web.sh || finish
site=build/web/site
program_files=(tessarine.js tessarine.wasm tessarine-worklet.js tessarine-worklet.wasm)
for file in index.html page.css favicon.ico hahaha.xm "${program_files[@]}"; do
  [[ -s $site/$file ]] || { echo "   missing: $site/$file"; failed=$((failed + 1)); }
done
for file in "${program_files[@]}"; do
  [[ -s $site/$file ]] || continue
  printf '   %-24s %8d bytes, %8d gzip -9, %8d brotli\n' "$file" "$(stat -c %s "$site/$file")" \
    "$(gzip -9c "$site/$file" | wc -c)" "$(brotli -c "$site/$file" | wc -c)"
done
# A first visit's transfer: every file of the folder, as a server compressing them sends it.
page_bytes=(0 0 0)
for file in "$site"/*; do
  page_bytes=($((page_bytes[0] + $(stat -c %s "$file"))) $((page_bytes[1] + $(gzip -9c "$file" | wc -c)))
              $((page_bytes[2] + $(brotli -c "$file" | wc -c))))
done
printf '   %-24s %8d bytes, %8d gzip -9, %8d brotli\n' "the whole page" "${page_bytes[@]}"
# -msimd128 lets the compiler use SIMD; this shows how much it did.
for file in tessarine.wasm tessarine-worklet.wasm; do
  [[ -s $site/$file ]] || continue
  echo "   SIMD instructions in $file: $(wasm-objdump -d "$site/$file" | grep -c -E 'v128|i8x16|i16x8|i32x4|f32x4|f64x2')"
done

step "scene-replay in WebAssembly against the native one"
native=
for dir in build/dev build/linux; do
  [[ -x $dir/tools/scene-replay/scene-replay ]] && { native=$dir/tools/scene-replay/scene-replay; break; }
done
if [[ -z $native ]]; then
  native=build/dev/tools/scene-replay/scene-replay
  scripts/install-deps.sh && cmake --preset dev >/dev/null && cmake --build --preset dev --target scene-replay -j2 >/dev/null
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
same_replay() {  # same_replay WIDTH HEIGHT TICKS
  local width=$1 height=$2 ticks=$3
  awk -v n="$ticks" -v w="$width" 'BEGIN { for (t = 0; t < n; t++) print (t * 37 + int(t / 7)) % w }' > "$scratch/columns"
  "$native" --width "$width" --height "$height" < "$scratch/columns" > "$scratch/native" &&
    node build/web/tools/scene-replay/scene-replay.js --width "$width" --height "$height" \
      < "$scratch/columns" > "$scratch/wasm" &&
    [[ $(wc -l < "$scratch/wasm") -eq $((ticks + 1)) ]] && cmp "$scratch/native" "$scratch/wasm"
}
record "3000 ticks on a 13 x 40 client print the same lines" same_replay 13 40 3000
record "3000 ticks on the 650 x 191 client print the same lines" same_replay 650 191 3000
# Bad input ends both the same way: the lines so far, one error line, status 2.
same_rejection() {
  printf '5\n650\n' | "$native" > "$scratch/native" 2>&1
  local native_status=$?
  printf '5\n650\n' | node build/web/tools/scene-replay/scene-replay.js > "$scratch/wasm" 2>&1
  local wasm_status=$?
  [[ $native_status -eq 2 && $wasm_status -eq 2 ]] && cmp "$scratch/native" "$scratch/wasm"
}
record "a column past the edge is rejected the same way" same_rejection

step "the scene's speed in WebAssembly against native (a figure)"
# The same ticks both ways, printing only the last one (the same line), so the run
# times the scene and not the per-frame hashing; the best of two runs each.
awk 'BEGIN { for (t = 0; t < 20000; t++) print (t * 37 + int(t / 7)) % 650 }' > "$scratch/long"
best_time() {  # best_time OUT COMMAND...: the shortest of two runs in seconds; the output in OUT
  local out=$1 best= start took
  shift
  for _ in 1 2; do
    start=$(date +%s.%N)
    "$@" --print last < "$scratch/long" > "$out" || return 1
    took=$(awk -v end="$(date +%s.%N)" -v start="$start" 'BEGIN { print end - start }')
    best=$(awk -v took="$took" -v best="${best:-$took}" 'BEGIN { print (took < best ? took : best) }')
  done
  echo "$best"
}
if native_s=$(best_time "$scratch/native-last" "$native") &&
   wasm_s=$(best_time "$scratch/wasm-last" node build/web/tools/scene-replay/scene-replay.js); then
  record "20000 ticks, only the last printed, end the same" cmp "$scratch/native-last" "$scratch/wasm-last"
  # Node's own start and the module's compilation, timed on no ticks, are not the scene's.
  : > "$scratch/none"
  start=$(date +%s.%N)
  node build/web/tools/scene-replay/scene-replay.js --print last < "$scratch/none" > /dev/null
  node_s=$(awk -v end="$(date +%s.%N)" -v start="$start" 'BEGIN { print end - start }')
  printf '   20000 ticks of the 650 x 191 scene: native %.2f s, WebAssembly under Node %.2f s (%.2f s of it starting):' \
    "$native_s" "$wasm_s" "$node_s"
  awk -v w="$wasm_s" -v n="$native_s" -v s="$node_s" 'BEGIN { printf " %.2f times native\n", (w - s) / n }'
else
  echo "FAIL the scene replays 20000 ticks both ways"
  failed=$((failed + 1))
fi

step "the page in headless Chromium and Firefox"
cp $site/hahaha.xm "$scratch/reference.xm"
(cd "$scratch" && openmpt123 --quiet --render --samplerate 44100 --output-type raw --no-float --repeat -1 \
  --end-time 40 reference.xm >/dev/null 2>&1)
if [[ -s $scratch/reference.xm.raw ]]; then
  # A run that dies is cut short at the hang bound of its slowest case, never waited on forever.
  timeout --kill-after=10 900 node tests/web/page.test.mjs --site $site --error-site build/web/error-box-site \
    --music-calls build/web/music-calls \
    --reference "$scratch/reference.xm.raw" --shots build/web/shots | tee "$scratch/page.log"
  # The page's checks count one by one; a browser whose run ended early counts as one failure.
  add_counts "web page (chromium)" "$scratch/page.log"
  add_counts "web page (firefox)" "$scratch/page.log"
else
  echo "FAIL openmpt123 renders the reference"
  failed=$((failed + 1))
fi
finish
