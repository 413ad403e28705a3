#!/usr/bin/env bash
# Rewrites the tracked sources as scripts/check-format.sh wants them laid out:
# C++ with clang-format, Python with black, JavaScript with Prettier (from npm:
# scripts/install-deps.sh --tests installs it). The linters' findings (flake8,
# ESLint) are left to a person: run scripts/check-format.sh after this.
# Usage: scripts/format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t cpp < <(git ls-files -- '*.cpp' '*.h')
mapfile -t python < <(git ls-files -- '*.py')
mapfile -t js < <(git ls-files -- '*.js' '*.mjs')
"${CLANG_FORMAT:-clang-format}" -i "${cpp[@]}"
black --quiet "${python[@]}"
node_modules/.bin/prettier --write --log-level warn "${js[@]}"
git status --short
