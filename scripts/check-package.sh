#!/usr/bin/env bash
# Builds the Debian package from an existing build folder and checks it:
# lintian, the manual pages, the systemd units, and the installed programs
# themselves, unpacked into a temporary root. There a temporary home
# follows the README's package path: trovale-einrichten makes its folder,
# the stand-in is chosen as the bus's service, trovale-konfig configures
# and checks the folder, a first pass by hand and one with the command
# lines of the installed service unit copy, a switch of servers has the
# marks removed, and after the package is gone the message names the
# service file that is left.
#
#   scripts/check-package.sh              uses build/
#   BUILD_DIR=other scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
build=$root_dir/${BUILD_DIR:-build}
# shellcheck source=scripts/lib/bus.sh
. "$root_dir/scripts/lib/bus.sh"

scripts/install-packages.sh dpkg-dev lintian man-db systemd dbus-daemon dbus-bin

# The programs are normally built already; this only fills gaps.
cmake --build "$build" --target trovale trovale-konfig tessaro-nntp tessaro-standin trovale_package_files >/dev/null
rm -f "$build"/trovale_*.deb
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovale-package.XXXXXX")
cleanup() {
  stop_bus
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "Paketprüfung: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 || fail "cpack: $(cat "$scratch/cpack.log")"
deb=$(ls "$build"/trovale_*.deb)
echo "Paket: $deb"

# Dependencies come from the binaries.
depends=$(dpkg-deb --field "$deb" Depends)
case $depends in
*libqt6widgets6*) ;;
*) fail "Depends nennt Qt nicht (shlibdeps?): $depends" ;;
esac

# Lintian: no error and no warning. Notes of lower levels are listed only.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian meldet Fehler oder Warnungen"

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin

# Manual pages: one for each program, read without a warning, in UTF-8
# and in the POSIX locale of a fresh root.
for page in trovale trovale-einrichten trovale-konfig tessaro-nntp tessaro-standin; do
  file=$root/usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "Handbuchseite fehlt: $file"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man meldet zu $page: $warnings"
  warnings=$(env -u LANG -u LANGUAGE LC_ALL=C MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man meldet zu $page in der POSIX-Umgebung: $warnings"
done
[ -s "$root/usr/share/doc/trovale/README.Debian" ] || fail "README.Debian fehlt"

for program in tessaro-nntp tessaro-standin trovale-einrichten trovale-konfig; do
  "$bin/$program" --help >/dev/null || fail "$program --help endete mit $?"
  version=$("$bin/$program" --version) || fail "$program --version endete mit $?"
  # shellcheck disable=SC1111 # German quotation marks, meant as text
  [ "$version" = "$program $(dpkg-deb --field "$deb" Version)" ] || fail "$program --version sagt „$version“"
done

# A user's folder, made by the installed setup command.
home=$scratch/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME='' "$bin/trovale-einrichten" --intervall 10min >/dev/null
folder=$home/trovale
cmp -s "$root/usr/libexec/trovale/trovale" "$folder/trovale" || fail "trovale-einrichten legte das Programm nicht in $folder"

# The units as installed, their paths into /usr mapped into the temporary
# root; systemd-analyze works without a running systemd.
units=$scratch/units
mkdir -p "$units" "$scratch/runtime"
chmod 0700 "$scratch/runtime"
for unit in service timer; do
  sed "s|=/usr/|=$root/usr/|" "$root/usr/lib/systemd/user/trovale@.$unit" >"$units/trovale@.$unit"
  ln -s "trovale@.$unit" "$units/trovale@trovale.$unit"
done
verify=$(HOME=$home XDG_RUNTIME_DIR=$scratch/runtime MANPATH=$root/usr/share/man \
  systemd-analyze --user verify "$units/trovale@trovale.service" "$units/trovale@trovale.timer" 2>&1) ||
  fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify: $verify"

# The README's path in the temporary home, on a private bus that reads the
# home's service folder: the stand-in chosen as the service, started by the
# bus on the first call, with its store in the home.
as_user() { env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$@"; }
standin() { as_user "$bin/tessaro-standin" "$@" >/dev/null; }
konfig() { as_user "$bin/trovale-konfig" "$@"; }
HOME=$home XDG_DATA_HOME=$home/.local/share start_private_bus "$scratch" || fail "kein privater Sitzungsbus"
bus=$DBUS_SESSION_BUS_ADDRESS

standin install-service || fail "tessaro-standin install-service endete mit $?"
printf 'Subject: eins\n\nEins.\n' >"$scratch/a1"
printf 'Subject: zwei\n\nZwei.\n' >"$scratch/a2"
for group in de.test.eins de.test.zwei intern.sammlung intern.archiv; do standin create-group "$group"; done
standin post de.test.eins "$scratch/a1"
standin post de.test.eins "$scratch/a2"
standin post de.test.zwei "$scratch/a1"

konfig setzen intern.sammlung 'de.test.*' || fail "trovale-konfig setzen endete mit $?"
konfig setzen intern.archiv de.test.zwei || fail "trovale-konfig setzen endete mit $?"
[ "$(cat "$folder/trovale.ini")" = "$(printf '[Settings]\nintern.sammlung=de.test.*\nintern.archiv=de.test.zwei')" ] ||
  fail "trovale-konfig schrieb: $(cat "$folder/trovale.ini")"
plan=$(konfig pruefen) || fail "trovale-konfig pruefen endete mit $?: $plan"
grep -qF 'Ein Lauf jetzt kopierte 4 Artikel in 2 Ziele' <<<"$plan" || fail "trovale-konfig pruefen sagt: $plan"

command_of() {
  sed -n "s/^$1=//p" "$units/trovale@.service" | sed -e "s|%h|$home|g" -e "s|%I|trovale|g"
}
# Each Environment= line holds assignments separated by spaces.
read -ra service_environment <<<"$(sed -n 's/^Environment=//p' "$units/trovale@.service" | tr '\n' ' ')"

by_hand() {
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=offscreen \
    "$folder/trovale"
}
run_service() {
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS="$bus" "${service_environment[@]}" \
    sh -c "$(command_of ExecStartPre) && exec $(command_of ExecStart)"
}

expect_pass() {
  local err
  err=$("$1" 2>&1 >/dev/null) || fail "der Lauf endete mit $?: $err"
  # shellcheck disable=SC1111 # German quotation marks, meant as text
  [ "$err" = "$2" ] || fail "der Lauf meldete „$err“ statt „$2“"
}
expect_pass by_hand "Trovale: 4 Artikel in 2 Ziele kopiert, 0 Paare übersprungen."
expect_pass run_service "Trovale: 0 Artikel in 0 Ziele kopiert, 0 Paare übersprungen."
listing=$(as_user "$bin/tessaro-standin" list)
grep -q '^intern.sammlung 1 3 3$' <<<"$listing" || fail "intern.sammlung hält nicht die drei Artikel: $listing"
grep -q '^intern.archiv 1 1 1$' <<<"$listing" || fail "intern.archiv hält nicht den einen Artikel: $listing"

# Switching servers: the other server's service file in place of the
# stand-in's, then the marks removed, so that the next pass takes every
# article from the first (here the same server again).
standin uninstall-service
as_user "$bin/tessaro-nntp" install-service >/dev/null || fail "tessaro-nntp install-service endete mit $?"
as_user "$bin/tessaro-nntp" uninstall-service >/dev/null
standin install-service
removed=$(konfig marken-loeschen --alle) || fail "trovale-konfig marken-loeschen endete mit $?"
[ "$removed" = "3 Kopiermarken gelöscht." ] || fail "trovale-konfig marken-loeschen sagt: $removed"
expect_pass run_service "Trovale: 4 Artikel in 2 Ziele kopiert, 0 Paare übersprungen."

# The package gone, the service file left: the message names it and its
# program. A new bus, so that no stand-in of before still holds the name.
stop_bus
rm -rf "${root:?}/usr/bin"
mkdir -m 0700 "$scratch/bus2"
HOME=$home XDG_DATA_HOME=$home/.local/share start_private_bus "$scratch/bus2" || fail "kein zweiter Sitzungsbus"
bus=$DBUS_SESSION_BUS_ADDRESS
err=$(by_hand 2>&1 >/dev/null) && fail "der Lauf ohne Server endete mit 0"
grep -qF "Die Dienstdatei $home/.local/share/dbus-1/services/Tessaro.App.service startet $bin/tessaro-standin, das es nicht gibt" <<<"$err" ||
  fail "der Lauf ohne Server meldete: $err"
grep -qF "tessaro-standin install-service" <<<"$err" || fail "der Lauf ohne Server nennt den Befehl nicht: $err"

echo "Paketprüfung bestanden: $(basename "$deb")"
