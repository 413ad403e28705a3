#!/usr/bin/env bash
# Checks that our C++ sources are as clang-format (.clang-format at the top) would
# lay them out: every tracked .cpp and .h, nothing under build/ and nothing the
# build generates. Prints the first places it would change and one line of figures.
# The style is pinned to Debian's clang-format 14; another version may lay some
# lines out differently. CLANG_FORMAT names another binary.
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
finish
