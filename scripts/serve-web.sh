#!/usr/bin/env bash
# Builds the web folder if needed and serves it on this machine only, compressed
# as a static host would (scripts/serve_web.py); open the address it prints in a
# browser. Ctrl+C stops it.
# Usage: scripts/serve-web.sh [PORT]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}

scripts/build-web.sh >/dev/null
echo "The demo's page: http://127.0.0.1:$port/"
exec /usr/bin/python3 scripts/serve_web.py build/web/site "$port"
