# shellcheck shell=bash
# Sourced, not run: how the scripts start a Tessaro.App server and wait
# until it owns its bus name.
#
#   start_bus_server PROGRAM [ARGUMENTS ...]
#
# Starts the program in the background with "--ready-fd 3" added; it writes
# a line there once it owns the name, and the line never comes when it
# ends first. Sets bus_server_pid. Fails when the server ends first or is
# not ready after BUS_SERVER_TIMEOUT seconds (default 30).
start_bus_server() {
  local dir line=
  dir=$(mktemp -d "${TMPDIR:-/tmp}/bus-server.XXXXXX")
  mkfifo "$dir/ready"
  "$@" --ready-fd 3 3>"$dir/ready" &
  # shellcheck disable=SC2034 # read by the caller
  bus_server_pid=$!
  read -r -t "${BUS_SERVER_TIMEOUT:-30}" line <"$dir/ready" || true
  rm -rf "$dir"
  [ "$line" = ready ]
}
