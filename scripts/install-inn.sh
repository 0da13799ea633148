#!/usr/bin/env bash
# Installs the news server INN (Debian package inn2) for the tests and
# benchmarks that run private instances of it, when it is not installed yet.
# The packaged server is never started: the tests start their own innd with
# a configuration of their own. The one change to /etc/news is the one the
# package's setup needs on a host without a domain name: a `domain:` line in
# inn.conf.
set -euo pipefail
status() { dpkg-query -W -f='${Status}' inn2 2>/dev/null || true; }
[ "$(status)" = "install ok installed" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
as_root() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "$@"; }

# Without a service manager invoke-rc.d would start the packaged server;
# a policy that denies every start keeps it off during the install.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null
  as_root chmod 755 "$policy"
  own_policy=1
fi
remove_policy() { [ "$own_policy" = 0 ] || as_root rm -f "$policy"; }
trap remove_policy EXIT

set_domain() {
  local conf=/etc/news/inn.conf
  [ -f "$conf" ] || return 0
  grep -Eq '^domain:[[:space:]]*[^[:space:]]' "$conf" && return 0
  if grep -Eq '^domain:' "$conf"; then
    as_root sed -i 's/^domain:.*/domain: localdomain/' "$conf"
  else
    echo "domain: localdomain" | as_root tee -a "$conf" >/dev/null
  fi
}

echo "Installiere: inn2"
if [ -z "$(status)" ] || [ "$(status)" = "unknown ok not-installed" ] || [ "$(status)" = "deinstall ok config-files" ]; then
  as_root apt-get update -q
  # The package's setup fails where the host name has no domain; it is
  # finished below once inn.conf names one.
  as_root apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-confold inn2 || true
fi
set_domain
as_root dpkg --configure -a
[ "$(status)" = "install ok installed" ] || { echo "inn2 ließ sich nicht einrichten: $(status)" >&2; exit 1; }
