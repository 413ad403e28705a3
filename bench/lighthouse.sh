#!/usr/bin/env bash
# Lighthouse's scores for the web page, as a phone and as a desktop sees it: serves
# the web folder with scripts/serve-web.sh (or measures the page at URL, from a
# host of your own) and runs Lighthouse (npm, through npx) in Debian's Chromium.
# Takes about a minute; figures only, for the notes, so test.sh does not run it.
# Reports go to build/web/lighthouse.
# Usage: bench/lighthouse.sh [PORT | URL]   (default port 8765)
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/web/lighthouse
mkdir -p "$out"

if [[ ${1:-} == http* ]]; then
  url=$1
else
  port=${1:-8765}
  url=http://127.0.0.1:$port/
  scripts/build-web.sh >/dev/null
  scripts/serve-web.sh "$port" >/dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null' EXIT
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.3
  done
fi

for form in mobile desktop; do
  preset=()
  [[ $form == desktop ]] && preset=(--preset=desktop)
  CHROME_PATH=/usr/bin/chromium npx --yes lighthouse@12.8.2 "$url" "${preset[@]}" --quiet \
    --chrome-flags="--headless=new --no-sandbox" --output=json --output=html --output-path="$out/$form" \
    >/dev/null 2>&1 || { echo "lighthouse ($form) failed"; exit 1; }
  # shellcheck disable=SC2016 # ${...} belongs to the JavaScript, which the shell must leave alone
  node -e '
    const r = require(process.argv[1]);
    const cats = Object.values(r.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`).join(", ");
    const a = r.audits;
    const ms = (id) => a[id] ? a[id].displayValue : "?";
    console.log(`${process.argv[2]}: ${cats}; FCP ${ms("first-contentful-paint")}, LCP ${ms("largest-contentful-paint")}, ` +
                `TBT ${ms("total-blocking-time")}, CLS ${ms("cumulative-layout-shift")}`);
    const failing = Object.values(a).filter((x) => x.score !== null && x.score < 0.9 &&
                                                   x.scoreDisplayMode === "binary").map((x) => x.id);
    if (failing.length) console.log(`  failing: ${failing.join(", ")}`);
  ' "$PWD/$out/$form.report.json" "$form"
done
