# shellcheck shell=bash
# Sourced, not run: how the scripts give themselves a private session bus,
# start a Tessaro.App server on it, and end both again.
#
#   start_private_bus FOLDER
#     A session bus daemon with its socket in FOLDER (the caller's own,
#     mode 0700). Exports DBUS_SESSION_BUS_ADDRESS once the daemon has
#     printed it; fails when the daemon ends first or has not printed it
#     after BUS_START_TIMEOUT seconds (default 30).
#   start_bus_server PROGRAM [ARGUMENTS ...]
#     Starts the program in the background with "--ready-fd 3" added; it
#     writes a line there once it owns the name, and the line never comes
#     when it ends first. Fails when the server ends first or is not ready
#     after BUS_START_TIMEOUT seconds.
#   stop_bus
#     Ends the server and the bus that these started, the server first.
#     Meant for the caller's EXIT trap.

bus_server_pid=
private_bus_pid=

# Both wait for one line on a pipe that only the started process writes:
# the line, or its end when the process ends first.
_read_start_line() {
  local line=
  read -r -t "${BUS_START_TIMEOUT:-30}" line <"$1" || true
  rm -f "$1"
  printf '%s' "$line"
}

# Run as root where root may not raise its file limit (a container), the
# bus daemon says on every start that it could not; only that line is
# dropped from what it says.
start_private_bus() {
  local pipe=$1/bus-address address
  mkfifo "$pipe"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$1/bus" --print-address=3 \
    3>"$pipe" >/dev/null 2> >(grep -v --line-buffered 'Failed to set fd limit' >&2) &
  private_bus_pid=$!
  address=$(_read_start_line "$pipe")
  [ -n "$address" ] || return 1
  export DBUS_SESSION_BUS_ADDRESS=$address
}

start_bus_server() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/bus-server.XXXXXX")
  mkfifo "$dir/ready"
  "$@" --ready-fd 3 3>"$dir/ready" &
  bus_server_pid=$!
  local line
  line=$(_read_start_line "$dir/ready")
  rm -rf "$dir"
  [ "$line" = ready ]
}

stop_bus() {
  local pid
  for pid in $bus_server_pid $private_bus_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  bus_server_pid=
  private_bus_pid=
}
