#!/usr/bin/env bash
# Checks that our sources are laid out as their formatters lay them out, and that
# their linters find nothing: C++ (every tracked .cpp and .h) with clang-format
# (.clang-format), Python with black (pyproject.toml) and flake8 (.flake8),
# JavaScript with Prettier (.prettierrc.json) and ESLint (eslint.config.mjs), the
# last two from npm (package.json at the top; scripts/install-deps.sh --tests
# installs them). Nothing under build/, nothing the build generates. Prints the
# first places that differ and one line of figures per tool; scripts/format.sh
# rewrites the tree. The C++ style is pinned to Debian's clang-format 14; another
# version may lay some lines out differently. CLANG_FORMAT names another binary.
# Ends with a "format: N passed, N failed (S s)" line; exits non-zero on any failure.
# Usage: scripts/check-format.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
suite=format
source scripts/checks.sh
tool=${CLANG_FORMAT:-clang-format}

# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
laid_out() {
  local version report bad
  if ! command -v "$tool" >/dev/null; then
    echo "   $tool not found (scripts/install-deps.sh --tests installs it)"
    return 1
  fi
  version=$("$tool" --version | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -1)
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  report=$("$tool" --dry-run --Werror "${files[@]}" 2>&1)
  mapfile -t bad < <(sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/\1/p' <<<"$report" |
                     sort -u)
  if ((${#bad[@]})); then
    head -60 <<<"$report"
    echo "(clang-format -i FILE... rewrites them)"
  fi
  echo "   ${#files[@]} files checked with clang-format $version, ${#bad[@]} to reformat${bad[*]:+: ${bad[*]}}"
  ((${#bad[@]} == 0)) && [[ -z $report ]]
}
record "the C++ sources are laid out as clang-format lays them out" laid_out

mapfile -t python_files < <(git ls-files -- '*.py')
mapfile -t js_files < <(git ls-files -- '*.js' '*.mjs')
npm_bin=node_modules/.bin
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
tool_there() {  # tool_there PATH NAME: the tool is installed, or says how to install it
  command -v "$1" >/dev/null && return 0
  echo "   $2 not found (scripts/install-deps.sh --tests installs it)"
  return 1
}
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
shown() {  # shown TOOL FILES COMMAND...: runs a checker over FILES files; the first 60 lines it prints
  local out status=0
  out=$("${@:3}" 2>&1) || status=$?
  [[ -z $out ]] || head -60 <<<"$out" | sed 's/^/   /'
  echo "   $2 files checked with $1$( ((status)) && echo ", exit status $status (scripts/format.sh rewrites the layout)")"
  return "$status"
}
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
black_check() { tool_there black black && shown "$(black --version | head -1 | cut -d' ' -f1-2 | tr -d ,)" "${#python_files[@]}" black --check --quiet "${python_files[@]}"; }
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
flake8_check() { tool_there flake8 flake8 && shown "flake8 $(flake8 --version | head -1 | cut -d' ' -f1)" "${#python_files[@]}" flake8 "${python_files[@]}"; }
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
prettier_check() {
  tool_there "$npm_bin/prettier" Prettier && shown "prettier $("$npm_bin/prettier" --version)" "${#js_files[@]}" \
    "$npm_bin/prettier" --check --log-level warn "${js_files[@]}"
}
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
eslint_check() { tool_there "$npm_bin/eslint" ESLint && shown "eslint $("$npm_bin/eslint" --version)" "${#js_files[@]}" "$npm_bin/eslint" .; }
record "the Python is laid out as black lays it out" black_check
record "flake8 finds nothing in the Python" flake8_check
record "the JavaScript is laid out as Prettier lays it out" prettier_check
record "ESLint finds nothing in the JavaScript" eslint_check
finish
