#!/usr/bin/env bash
# Builds the web folder if needed and serves it on this machine only; open the
# address it prints in a browser. Ctrl+C stops it.
# Usage: scripts/serve-web.sh [PORT]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}

scripts/build-web.sh >/dev/null
echo "Tessarine - Vornly: http://127.0.0.1:$port/"
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory build/web/site "$port"
