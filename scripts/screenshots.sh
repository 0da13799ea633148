#!/usr/bin/env bash
# Takes the README's pictures into docs/: the configuration dialog (also with
# its Extras menu open), the group chooser and the progress window of a batch
# run. The built programs run under a private X server and a private session
# bus against a store of their own in <build>/screens/, so that neither a
# desktop nor a real configuration is touched.
#
#   scripts/screenshots.sh            uses build/ (scripts/setup.sh builds it)
#   BUILD_DIR=other scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin=$root/${BUILD_DIR:-build}/bin
work=$root/${BUILD_DIR:-build}/screens
docs=$root/docs
# shellcheck source=scripts/bus-server.sh
. "$root/scripts/bus-server.sh"

for program in trovale tessaro-standin; do
  [ -x "$bin/$program" ] || { echo "$bin/$program fehlt: erst bauen (scripts/setup.sh)" >&2; exit 1; }
done

# Tools from Debian packages; installed when missing.
"$root"/scripts/install-packages.sh xvfb xdotool imagemagick dbus-daemon dbus-bin

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM

rm -rf "$work"
mkdir -p "$work"/{home,config,data,cache,runtime,store,app} "$docs"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER

# Waits up to 30 s until the command succeeds.
wait_for() {
  for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Zeitüberschreitung beim Warten auf: $*" >&2
  return 1
}

start_x() {
  Xvfb -displayfd 3 -nolisten tcp -wr -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
  started+=($!)
  wait_for test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
}

start_bus() {
  dbus-daemon --session --nofork --print-address=3 3>"$work/bus" &
  started+=($!)
  wait_for test -s "$work/bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
}

standin() { "$bin/tessaro-standin" --store "$work/store" "$@"; }

# A mbox of n plain articles for one group.
write_mbox() {
  local group=$1 n=$2 i
  for ((i = 1; i <= n; i++)); do
    printf 'From demo@example.invalid Mon Jan  5 10:00:00 2026\n'
    printf 'From: Demo <demo@example.invalid>\nNewsgroups: %s\n' "$group"
    printf 'Subject: Beitrag %d in %s\nMessage-ID: <%d.%s@demo.invalid>\n' "$i" "$group" "$i" "$group"
    printf 'Date: Mon, 5 Jan 2026 10:00:00 +0100\n\nText des Beitrags %d.\n\n' "$i"
  done
}

fill_store() {
  local group
  for group in de.comp.lang.c de.comp.lang.c++ de.comp.lang.java de.comp.os.unix.linux.misc \
               de.comp.os.unix.shell de.rec.fotografie de.sci.physik de.test at.test \
               intern.archiv intern.sammlung; do
    standin create-group "$group" >/dev/null
  done
  for group in de.comp.lang.c de.comp.lang.java de.comp.os.unix.shell de.test; do
    write_mbox "$group" 300 >"$work/$group.mbox"
    standin post-mbox "$group" "$work/$group.mbox" >/dev/null
  done
}

start_standin() {
  local ready=0
  start_bus_server "$bin/tessaro-standin" --store "$work/store" serve 2>"$work/standin.log" || ready=$?
  started+=("$bus_server_pid")
  [ "$ready" -eq 0 ] || { echo "Der Newsserver-Ersatz ließ sich nicht starten." >&2; exit 1; }
}

install_trovale() {
  cp "$bin/trovale" "$work/app/trovale"
  printf '%s\n' '[Settings]' \
    'intern.sammlung=de.comp.lang.*,;de.comp.lang.java,de.comp.os.unix.shell,;de.test' \
    'intern.archiv=de.test,de.sci.physik' >"$work/app/trovale.ini"
}

# The first visible window of a process, or of a title when one is given.
window_of() {
  local pid=$1 title=${2:-}
  if [ -n "$title" ]; then
    timeout 30 xdotool search --all --sync --onlyvisible --pid "$pid" --name "^${title}\$" | head -n1
  else
    timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n1
  fi
}

# Clicks at a point of a window's client area.
click_at() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The smallest rectangle around the visible windows of a process.
windows_rectangle() {
  local left=99999 top=99999 right=0 bottom=0 id X Y WIDTH HEIGHT
  for id in $(xdotool search --onlyvisible --pid "$1"); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    ((X < left)) && left=$X
    ((Y < top)) && top=$Y
    ((X + WIDTH > right)) && right=$((X + WIDTH))
    ((Y + HEIGHT > bottom)) && bottom=$((Y + HEIGHT))
  done
  echo "$((right - left))x$((bottom - top))+$left+$top"
}

shoot_window() {
  sleep 0.5
  timeout 20 import -window "$1" "$docs/$2"
  echo "docs/$2"
}

# Configure mode: a target and a source selected, the Extras menu, then the
# chooser over the target; Escape everywhere, so nothing is saved.
configuration_pictures() {
  local pid dialog chooser
  "$work/app/trovale" /cfg 2>"$work/trovale-cfg.log" &
  pid=$!
  started+=("$pid")
  dialog=$(window_of "$pid" 'Trovale V1.3 von Kesselbrink konfigurieren')
  click_at "$dialog" 60 72  # first target
  click_at "$dialog" 260 86 # its second source
  shoot_window "$dialog" konfiguration.png

  click_at "$dialog" 391 51 # Extras
  sleep 0.5
  import -window root -crop "$(windows_rectangle "$pid")" +repage "$docs/konfiguration-extras.png"
  echo docs/konfiguration-extras.png
  xdotool key Escape

  click_at "$dialog" 101 51 # Edit of the target
  chooser=$(window_of "$pid" 'Tessarogruppe auswählen')
  shoot_window "$chooser" gruppenauswahl.png
  xdotool key Escape
  sleep 0.3
  click_at "$dialog" 60 72
  xdotool key Escape
  wait "$pid"
}

progress_picture() {
  local pid window
  "$work/app/trovale" 2>"$work/trovale-batch.log" &
  pid=$!
  started+=("$pid")
  window=$(window_of "$pid")
  sleep 1
  shoot_window "$window" fortschritt.png
  wait "$pid"
}

start_x
start_bus
fill_store
start_standin
install_trovale
configuration_pictures
progress_picture
