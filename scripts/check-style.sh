#!/usr/bin/env bash
# Checks the house style before anything is built: shellcheck over every
# shell script in scripts/ and packaging/.
#
#   scripts/check-style.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh shellcheck

# Shell scripts by name or by their first line; the packaged ones have no
# ending.
shell_scripts() {
  local file
  find scripts packaging -type f | sort | while read -r file; do
    if [[ $file == *.sh ]] || head -n1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh$'; then
      printf '%s\n' "$file"
    fi
  done
}

mapfile -t scripts < <(shell_scripts)
echo "shellcheck: ${#scripts[@]} Skripte"
# -x follows the sourced scripts/lib/ files, named relative to here.
shellcheck -x "${scripts[@]}"
