#!/usr/bin/env bash
# Times whole batch passes of trovale against the stand-in news server and
# shows their peak memory: a pass over N new articles should cost about one
# load and one store call per article, and its memory should not grow with N
# (only the article in hand is held).
#
#   bench/copy/run.sh [articles...]     default: 500 2000 8000
#
# Wall time includes the stand-in's own work (it syncs every stored article
# to disk); the CPU column is trovale's share alone.
#
# Needs a build (scripts/setup.sh) and GNU time (Debian package "time").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
[ -x "$bin/trovale" ] && [ -x "$bin/tessaro-standin" ] || { echo "Erst bauen: scripts/setup.sh" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "GNU time fehlt (apt-get install time)" >&2; exit 1; }

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${TROVALE_BENCH_PRIVATE_BUS:-}" ]; then
  exec env TROVALE_BENCH_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(500 2000 8000)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

article() { # group number
  printf 'Path: bench!not-for-mail\r\nFrom: bench@example.org\r\nNewsgroups: %s\r\nSubject: Artikel %s\r\nMessage-ID: <%s.%s@example.org>\r\n\r\n' "$1" "$2" "$2" "$1"
  head -c 3000 /dev/zero | tr '\0' 'x' | fold -w 70 | sed 's/$/\r/'
}

printf '%-10s %-10s %-14s %-18s %-12s\n' Artikel Sekunden "µs/Artikel" "CPU µs/Artikel" "max. RSS KB"
for n in "${sizes[@]}"; do
  store=$work/store-$n app=$work/app-$n
  mkdir -p "$app/articles"
  for i in $(seq 1 "$n"); do article bench.quelle "$i" > "$app/articles/$(printf '%08d' "$i")"; done
  "$bin/tessaro-standin" --store "$store" create-group bench.quelle >/dev/null
  "$bin/tessaro-standin" --store "$store" create-group bench.ziel >/dev/null
  "$bin/tessaro-standin" --store "$store" post-dir bench.quelle "$app/articles" >/dev/null
  "$bin/tessaro-standin" --store "$store" serve & server=$!
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:Tessaro.App 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  cp "$bin/trovale" "$app/trovale"
  printf '[Settings]\nbench.ziel=bench.*\n' > "$app/trovale.ini"
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" env QT_QPA_PLATFORM=offscreen "$app/trovale"
  read -r seconds user system rss < "$work/time"
  printf '%-10s %-10s %-14s %-18s %-12s\n' "$n" "$seconds" \
    "$(awk -v s="$seconds" -v n="$n" 'BEGIN{printf "%.0f", s*1e6/n}')" \
    "$(awk -v u="$user" -v s="$system" -v n="$n" 'BEGIN{printf "%.0f", (u+s)*1e6/n}')" "$rss"
  kill "$server"; wait "$server" 2>/dev/null || true
done
