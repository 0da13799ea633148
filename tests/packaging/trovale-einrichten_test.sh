#!/usr/bin/env bash
# Tests of trovale-einrichten in a layout like the package's (bin/ and
# libexec/trovale/ under one prefix), with a home folder of its own. The
# program it copies is a stand-in file: the script only copies bytes.
#
#   trovale-einrichten_test.sh <path of trovale-einrichten>
set -uo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/trovale-einrichten-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FEHLER: $*" >&2
  failures=$((failures + 1))
}

expect_same() { cmp -s "$1" "$2" || fail "$3"; }
expect_contains() { grep -qF -- "$2" <<<"$1" || fail "$3: erwartet „$2“ in: $1"; }

# A fresh prefix and home; the package's program prints its version.
fresh() {
  rm -rf "$work/prefix" "$work/home"
  mkdir -p "$work/prefix/bin" "$work/prefix/libexec/trovale" "$work/home"
  cp "$script" "$work/prefix/bin/trovale-einrichten"
  chmod 0755 "$work/prefix/bin/trovale-einrichten"
  package_version 1
}

package_version() {
  printf '#!/bin/sh\necho version %s\n' "$1" >"$work/prefix/libexec/trovale/trovale"
  chmod 0755 "$work/prefix/libexec/trovale/trovale"
}

setup() {
  HOME=$work/home XDG_CONFIG_HOME='' "$work/prefix/bin/trovale-einrichten" "$@"
}

package=$work/prefix/libexec/trovale/trovale
folder=$work/home/trovale

# A first call makes ~/trovale with the program; a second keeps the INI
# file and brings the program up to the package after an upgrade.
fresh
out=$(setup 2>"$work/err") || fail "Einrichten endete mit $?: $out"
[ ! -s "$work/err" ] || fail "Einrichten meldet: $(cat "$work/err")"
expect_same "$package" "$folder/trovale" "das Programm liegt nicht im Ordner"
[ -x "$folder/trovale" ] || fail "das Programm ist nicht ausführbar"
expect_contains "$out" "systemctl --user enable --now trovale@trovale.timer" "Einrichten nennt den Timer nicht"
expect_contains "$out" "journalctl --user -u trovale@trovale.service" "Einrichten nennt das Journal nicht"
expect_contains "$out" "tessaro-standin install-service" "Einrichten nennt die Wahl des Servers nicht"
expect_contains "$out" "tessaro-nntp install-service" "Einrichten nennt die Brücke nicht"
expect_contains "$out" "trovale-konfig --ordner $folder setzen ZIEL QUELLE..." "Einrichten nennt das Konfigurieren ohne Anzeige nicht"
[[ $(setup --version) =~ ^trovale-einrichten\ [0-9]+\.[0-9]+$ ]] || fail "--version nennt keine Version: $(setup --version)"
printf '[Settings]\nintern.ziel=de.test\n' >"$folder/trovale.ini"
package_version 2
setup >/dev/null 2>&1 || fail "zweites Einrichten endete mit $?"
expect_same "$package" "$folder/trovale" "das Programm folgt dem Paket nicht"
[ "$(cat "$folder/trovale.ini")" = "$(printf '[Settings]\nintern.ziel=de.test')" ] || fail "die INI-Datei wurde verändert"

# What the service does before each pass: renew the package's copy, leave
# a program of the user's own, and say so once on standard error.
package_version 3
err=$(setup --aktualisieren "$folder" 2>&1 >/dev/null) || fail "--aktualisieren endete mit $?"
[ -z "$err" ] || fail "--aktualisieren meldet: $err"
expect_same "$package" "$folder/trovale" "--aktualisieren erneuert die Kopie nicht"
printf '#!/bin/sh\necho eigener Build\n' >"$folder/trovale"
cp "$folder/trovale" "$work/own"
package_version 4
err=$(setup --aktualisieren "$folder" 2>&1 >/dev/null) || fail "--aktualisieren mit eigenem Programm endete mit $?"
expect_same "$work/own" "$folder/trovale" "ein eigenes Programm wurde ersetzt"
expect_contains "$err" "ist nicht die Kopie aus dem Paket" "keine Meldung zum eigenen Programm"
out=$(setup 2>/dev/null)
expect_same "$work/own" "$folder/trovale" "Einrichten ersetzte ein eigenes Programm"
expect_contains "$out" "In $folder/trovale bleibt Ihr eigenes Programm" "Einrichten sagt nicht, dass das eigene Programm bleibt"
grep -q "auf dem Stand" <<<"$out" && fail "Einrichten nennt ein eigenes Programm auf dem Stand: $out"
rm "$folder/trovale"
setup >/dev/null 2>&1
expect_same "$package" "$folder/trovale" "nach dem Entfernen kommt die Kopie aus dem Paket nicht"
[ -z "$(find "$folder" -name '.trovale.neu.*')" ] || fail "eine temporäre Datei blieb liegen"

# The interval goes into a drop-in of the folder's timer; the instance is
# the folder relative to the home, escaped as systemd does.
fresh
out=$(setup --intervall 10min "$work/home/news/archiv-2" 2>"$work/err") || fail "Einrichten mit Intervall endete mit $?: $out"
[ ! -s "$work/err" ] || fail "Einrichten mit Intervall meldet: $(cat "$work/err")"
dropin="$work/home/.config/systemd/user/trovale@news-archiv\\x2d2.timer.d/intervall.conf"
if [ -f "$dropin" ]; then
  [ "$(grep -v '^#' "$dropin")" = "$(printf '[Timer]\nOnUnitActiveSec=\nOnUnitActiveSec=10min')" ] ||
    fail "falscher Inhalt von $dropin: $(cat "$dropin")"
else
  fail "kein Drop-in $dropin: $(find "$work/home/.config" 2>/dev/null)"
fi
expect_contains "$out" "systemctl --user enable --now 'trovale@news-archiv\\x2d2.timer'" "der Timer ist nicht als Shell-Wort genannt"
expect_same "$package" "$work/home/news/archiv-2/trovale" "das Programm fehlt im Ordner mit Intervall"

# Refused calls: exit code 2 for a wrong call, 1 for what cannot be done,
# and nothing is written.
fresh
mkdir -p "$work/elsewhere"
while IFS='|' read -r expected args; do
  read -ra words <<<"$args"
  words=("${words[@]//@ELSEWHERE@/$work/elsewhere}")
  setup "${words[@]}" >/dev/null 2>&1
  code=$?
  [ "$code" = "$expected" ] || fail "trovale-einrichten $args: Rückgabewert $code statt $expected"
done <<'EOF'
2|--intervall 0
2|--intervall bald
2|--intervall
2|--unbekannt
2|eins zwei
2|--aktualisieren
1|--aktualisieren /nicht/da
1|--intervall 5min @ELSEWHERE@
EOF
[ ! -e "$folder" ] || fail "ein abgelehnter Aufruf legte $folder an"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "ein abgelehnter Aufruf schrieb in $work/elsewhere"
[ ! -e "$work/home/.config" ] || fail "ein abgelehnter Aufruf schrieb einen Drop-in"
setup --help | grep -q '^Aufruf: trovale-einrichten' || fail "--help zeigt keine Hilfe"

# Without the package's program the setup says so and writes nothing.
fresh
rm "$package"
err=$(setup 2>&1 >/dev/null)
code=$?
[ "$code" = 1 ] || fail "ohne Programm im Paket: Rückgabewert $code statt 1"
expect_contains "$err" "Das Programm trovale fehlt" "ohne Programm im Paket keine Meldung"
[ ! -e "$folder/trovale" ] || fail "ohne Programm im Paket liegt doch eines im Ordner"

[ "$failures" = 0 ] || exit 1
echo "trovale-einrichten: alle Fälle bestanden"
