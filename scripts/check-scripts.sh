#!/usr/bin/env bash
# Checks every tracked shell script with shellcheck (Debian's), at every level down
# to style, following the files they source: the scripts are the tracked files
# named *.sh or starting with a shell's #! line. A false alarm is silenced where
# it stands, by a `# shellcheck disable=` line that gives its reason.
# Ends with a "shell scripts: N passed, N failed (S s)" line; exits non-zero on any finding.
# Usage: scripts/check-scripts.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
suite="shell scripts"
source scripts/checks.sh

mapfile -t scripts < <(git ls-files | sort -u | while read -r file; do
  [[ -f $file ]] || continue
  if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh([[:space:]]|$)'; then
    echo "$file"
  fi
done)
if ! command -v shellcheck >/dev/null; then
  record "shellcheck is there (scripts/install-deps.sh --tests installs it)" false
  finish
fi
echo "   $(shellcheck --version | sed -n 's/^version: /shellcheck /p'), ${#scripts[@]} scripts"

# One run for them all (shellcheck takes a second to start), read back per script.
findings=$(shellcheck --external-sources --format=gcc "${scripts[@]}")
# shellcheck disable=SC2317 # called through record (shellcheck sees no call)
clean() {  # clean SCRIPT: shellcheck found nothing in it; what it found is printed
  ! grep -F -- "$1:" <<<"$findings" | sed 's/^/   /' | grep .
}
for script in "${scripts[@]}"; do
  record "$script passes shellcheck" clean "$script"
done
finish
