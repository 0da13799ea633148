#!/usr/bin/env bash
# Checks the house style before anything is built: shellcheck over every
# shell script in scripts/ and packaging/, and clang-format (.clang-format)
# over the C++ lines changed since a base commit. Only changed lines count:
# the rest of the tree keeps the layout it has.
#
#   scripts/check-style.sh
#   TROVALE_STYLE_BASE=COMMIT scripts/check-style.sh
#
# The base is TROVALE_STYLE_BASE, else where HEAD left origin/main (or a
# local main, as in a worktree without a remote), else, on main itself as
# in CI, the commit before HEAD. A checkout without that history (a shallow clone of a
# single commit, a source tree without git) has nothing to compare with and
# checks no C++ lines; TROVALE_STYLE_BASE=HEAD checks only what is not
# committed yet.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh shellcheck clang-format git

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

# Prints the base commit, or nothing when there is none to be had.
style_base() {
  if [ -n "${TROVALE_STYLE_BASE:-}" ]; then
    git rev-parse --verify "$TROVALE_STYLE_BASE^{commit}"
    return
  fi
  git rev-parse -q --verify HEAD >/dev/null 2>&1 || return 0
  local main fork head
  head=$(git rev-parse HEAD)
  for main in origin/main main; do
    if git rev-parse -q --verify "$main" >/dev/null && fork=$(git merge-base HEAD "$main" 2>/dev/null); then
      # On main itself (as in CI) the lines of its last commit count, a
      # merge's whole branch included.
      [ "$fork" != "$head" ] && { printf '%s\n' "$fork"; return; }
      break
    fi
  done
  git rev-parse -q --verify 'HEAD~1^{commit}' 2>/dev/null || true
}

base=$(style_base)
if [ -z "$base" ]; then
  echo "clang-format: keine Vergleichsversion in diesem Checkout, keine C++-Zeilen geprüft"
  exit 0
fi
echo "clang-format: die seit $(git rev-parse --short "$base") geänderten C++-Zeilen"
unformatted=$(git diff -U0 --no-color --no-ext-diff "$base" -- '*.cpp' '*.h' |
  clang-format-diff -p1 -regex '.*\.(cpp|h)')
if [ -n "$unformatted" ]; then
  printf '%s\n' "$unformatted"
  echo "clang-format: diese geänderten Zeilen folgen nicht .clang-format; so werden sie es:" >&2
  echo "  git diff -U0 $base -- '*.cpp' '*.h' | clang-format-diff -p1 -i" >&2
  exit 1
fi
