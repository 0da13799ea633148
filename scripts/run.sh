#!/usr/bin/env bash
# The main command: builds the program and the stand-in (scripts/setup.sh),
# sets up a demo once under <build>/demo/ -- a store of the stand-in news
# server with a few hierarchies of articles (from standin/demo/), and a
# folder app/ with a copy of trovale and a demo trovale.ini feeding two
# targets -- then runs that copy in batch mode against the stand-in on the
# session bus (a private one when there is none) and prints what landed in
# each target. The demo stays in place: a second run copies nothing,
# because the copy marks say everything is there. Ends with trovale's exit
# code.
#
#   scripts/run.sh                      builds and uses build/
#   BUILD_DIR=other scripts/run.sh      uses an already built folder
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${BUILD_DIR:-build}
standin=$build/bin/tessaro-standin
demo=$build/demo
store=$demo/store
app=$demo/app
fixtures=$root/standin/demo
# shellcheck source=scripts/lib/bus.sh
. "$root/scripts/lib/bus.sh"

admin() { "$standin" --store "$store" "$@"; }

name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:Tessaro.App 2>/dev/null | grep -q 'boolean true'
}

bus_reachable() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] &&
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# The store and the app folder, made once. A setup cut short leaves no
# marker and is made anew.
prepare_demo() {
  if [ ! -f "$demo/.eingerichtet" ]; then
    echo "Richte die Demo ein: $demo"
    rm -rf "$demo"
    mkdir -p "$app"
    while read -r group; do
      [ -n "$group" ] || continue
      admin create-group "$group" >/dev/null
      if [ -f "$fixtures/$group.mbox" ]; then
        admin post-mbox "$group" "$fixtures/$group.mbox" >/dev/null
      fi
    done <"$fixtures/groups.txt"
    cp "$fixtures/trovale.ini" "$app/trovale.ini"
    touch "$demo/.eingerichtet"
  fi
  # The program follows the build; configuration and marks stay.
  cmp -s "$build/bin/trovale" "$app/trovale" || cp "$build/bin/trovale" "$app/trovale"
}

targets() {
  sed -n '/^\[Settings\]/,/^\[/p' "$app/trovale.ini" | grep -v '^[[:space:]]*;' | grep '=' | cut -d= -f1 | sed 's/[[:space:]]*$//'
}

article_count() {
  admin list | awk -v g="$1" '$1 == g { print $4 }'
}

# A folder of this run's own (mode 0700, gone at the end): the private
# bus's socket, and the runtime folder that Qt wants when the session
# has none.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovale-demo.XXXXXX")
cleanup() {
  stop_bus
  rm -rf "$scratch"
}
trap cleanup EXIT

runtime_dir_usable() {
  [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -O "$XDG_RUNTIME_DIR" ] &&
    [ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ]
}

use_private_bus() {
  echo "Starte einen eigenen Sitzungsbus."
  start_private_bus "$scratch" || { echo "Der Sitzungsbus ließ sich nicht starten." >&2; exit 1; }
}

start_server() {
  start_bus_server "$standin" --store "$store" serve ||
    { echo "Der Newsserver-Ersatz ließ sich nicht starten." >&2; exit 1; }
}

# Runs trovale once and shows what it did; answers its exit code.
run_pass() {
  declare -A before
  local target
  for target in $(targets); do before[$target]=$(article_count "$target"); done

  echo "Starte $app/trovale (Stapelbetrieb) ..."
  local code=0
  (cd "$app" && timeout 600 ./trovale) || code=$?
  if [ "$code" -eq 0 ]; then
    echo "trovale ist fertig (Rückgabewert 0)."
  else
    echo "trovale endete mit Rückgabewert $code."
  fi

  for target in $(targets); do
    local now
    now=$(article_count "$target")
    echo
    echo "== $target: ${now:-0} Artikel, neu in diesem Lauf: $(( ${now:-0} - ${before[$target]:-0} )) =="
    admin new "$target" 0 | sed 's/^/  /'
  done
  echo
  echo "Kopiermarken in $app/trovale.ini:"
  sed -n '/^\[Groups\]/,/^\[/p' "$app/trovale.ini" | grep '=' | sed 's/^/  /' || echo "  (keine)"
  return "$code"
}

runtime_dir_usable || export XDG_RUNTIME_DIR=$scratch
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/setup.sh trovale tessaro-standin
fi
prepare_demo
# Without a session bus, or with Tessaro.App taken by someone else on it,
# the demo runs on a bus of its own.
if ! bus_reachable || name_owned; then
  use_private_bus
fi
start_server
run_pass || exit
