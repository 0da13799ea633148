#!/usr/bin/env bash
# Builds the Debian package from an existing build folder and checks it:
# lintian, the manual pages, the systemd units, and the installed programs
# themselves, unpacked into a temporary root. There, trovale-einrichten
# gives a temporary home its folder, and that folder's trovale copies
# articles on a private session bus from the installed stand-in, with the
# command lines of the installed service unit.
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
cmake --build "$build" --target trovale tessaro-nntp tessaro-standin trovale_package_files >/dev/null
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

# Manual pages: one for each program, read without a warning.
for page in trovale trovale-einrichten tessaro-nntp tessaro-standin; do
  file=$root/usr/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "Handbuchseite fehlt: $file"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man meldet zu $page: $warnings"
done

for program in tessaro-nntp tessaro-standin trovale-einrichten; do
  "$bin/$program" --help >/dev/null || fail "$program --help endete mit $?"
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

# A copying pass as the timer runs it: the service's command lines with
# its specifiers filled in, on a private bus beside the installed stand-in.
store=$scratch/store
standin() { "$bin/tessaro-standin" --store "$store" "$@" >/dev/null; }
printf 'Subject: eins\n\nEins.\n' >"$scratch/a1"
printf 'Subject: zwei\n\nZwei.\n' >"$scratch/a2"
for group in de.test.eins de.test.zwei intern.sammlung intern.archiv; do standin create-group "$group"; done
standin post de.test.eins "$scratch/a1"
standin post de.test.eins "$scratch/a2"
standin post de.test.zwei "$scratch/a1"
printf '[Settings]\nintern.sammlung=de.test.*\nintern.archiv=de.test.zwei\n' >"$folder/trovale.ini"

command_of() {
  sed -n "s/^$1=//p" "$units/trovale@.service" | sed -e "s|%h|$home|g" -e "s|%I|trovale|g"
}
service_environment=$(sed -n 's/^Environment=//p' "$units/trovale@.service")

run_service() {
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DBUS_SESSION_BUS_ADDRESS="$bus" $service_environment \
    sh -c "$(command_of ExecStartPre) && exec $(command_of ExecStart)"
}

start_private_bus "$scratch" || fail "kein privater Sitzungsbus"
bus=$DBUS_SESSION_BUS_ADDRESS
start_bus_server env HOME="$home" "$bin/tessaro-standin" --store "$store" serve >/dev/null 2>&1 ||
  fail "der Newsserver-Ersatz ließ sich nicht starten"

expect_pass() {
  local err
  err=$(run_service 2>&1 >/dev/null) || fail "der Lauf endete mit $?: $err"
  [ "$err" = "$1" ] || fail "der Lauf meldete „$err“ statt „$1“"
}
expect_pass "Trovale: 4 Artikel in 2 Ziele kopiert, 0 Paare übersprungen."
expect_pass "Trovale: 0 Artikel in 0 Ziele kopiert, 0 Paare übersprungen."
listing=$("$bin/tessaro-standin" --store "$store" list)
grep -q '^intern.sammlung 1 3 3$' <<<"$listing" || fail "intern.sammlung hält nicht die drei Artikel: $listing"
grep -q '^intern.archiv 1 1 1$' <<<"$listing" || fail "intern.archiv hält nicht den einen Artikel: $listing"

echo "Paketprüfung bestanden: $(basename "$deb")"
