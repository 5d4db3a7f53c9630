#!/usr/bin/env bash
# The Debian package as a user gets it: installed by apt-get with its
# dependencies, comparer run from PATH by a user other than root in a
# directory of its own, then removed, which must leave none of its files.
# .ci/paquet_debian.sh runs it in a fresh Debian root.
#
#   .ci/paquet_installe.sh PACKAGE.deb
#
# Needs root: apt-get, and useradd where the user ($BANQUE_ELEVE, default
# eleve) is missing.  Refuses where a banque package is installed already.
set -euo pipefail
export LC_ALL=C
[ $# -eq 1 ] || { echo "usage: .ci/paquet_installe.sh PACKAGE.deb" >&2; exit 2; }
paquet=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "package: needs root (apt-get, useradd)" >&2; exit 1; }
if dpkg-query -W -f='${Status}' banque 2>/dev/null | grep -q "install ok installed"; then
  echo "package: banque is installed already; remove it first (apt-get remove banque)" >&2
  exit 1
fi
echo "package: $(dpkg-deb -f "$paquet" Package Version Depends Recommends | tr '\n' ' ')"
export DEBIAN_FRONTEND=noninteractive
# A root fresh from debootstrap knows no package lists yet.
[ -n "$(ls /var/lib/apt/lists/ 2>/dev/null | grep -v -e '^lock$' -e '^partial$' -e '^auxfiles$')" ] ||
  apt-get update -q >/dev/null

eleve=${BANQUE_ELEVE:-eleve}
id -u "$eleve" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$eleve"
travail=$(mktemp -d /tmp/banque-paquet.XXXXXX)
installe=0
finir() {
  [ "$installe" -eq 0 ] || DEBIAN_FRONTEND=noninteractive apt-get remove -y -q banque >/dev/null || true
  rm -rf --one-file-system "$travail"
}
trap finir EXIT
apt-get install -y -q "$paquet" >/dev/null
installe=1
dpkg -L banque >"$travail/fichiers.txt"

# The user's own directory, far from the clone; only the system's PATH.
chmod 755 "$travail"
mkdir "$travail/ici"
seq 1 40000 >"$travail/ici/donnees.txt"
chown -R "$eleve:" "$travail/ici"
# Each command the user runs is shown as typed, for the run's transcript.
en_eleve() {
  echo "$eleve\$ $*" >&2
  (cd "$travail/ici" && runuser -u "$eleve" -- env -i HOME="$travail/ici" PATH=/usr/bin:/bin \
    LC_ALL=C "$@")
}
[ "$(en_eleve sh -c "command -v comparer")" = /usr/bin/comparer ] || {
  echo "package: comparer is not /usr/bin/comparer" >&2
  exit 1
}
version=$(en_eleve comparer --version)
echo "$version"
[ "$version" = "comparer (banque) $(dpkg-deb -f "$paquet" Version)" ] || {
  echo "package: comparer --version says '$version'" >&2
  exit 1
}
aide=$(en_eleve comparer --help)
head -n 3 <<<"$aide"
grep -q "^usage: comparer" <<<"$aide" || {
  echo "package: comparer --help prints no usage" >&2
  exit 1
}
if command -v man >/dev/null 2>&1; then
  en_eleve man -w comparer | grep -qx /usr/share/man/man1/comparer.1.gz || {
    echo "package: man comparer finds no /usr/share/man/man1/comparer.1.gz" >&2
    exit 1
  }
  page=$(en_eleve env MANPAGER=cat MANWIDTH=80 man comparer)
  head -n 6 <<<"$page"
  grep -q -- "--budget" <<<"$page" || {
    echo "package: man comparer shows no --budget" >&2
    exit 1
  }
fi
en_eleve comparer --budget 10 'gzip -1 -c donnees.txt' 'gzip -9 -c donnees.txt'
# Root, who may write in /usr/share/banque, must leave no __pycache__ there.
env -u PYTHONDONTWRITEBYTECODE comparer --version >/dev/null

apt-get remove -y -q banque >/dev/null
installe=0
restes=$(while read -r f; do [ -d "$f" ] || [ ! -e "$f" ] || printf " %s" "$f"; done <"$travail/fichiers.txt")
for d in /usr/share/banque /usr/libexec/banque; do
  [ ! -e "$d" ] || restes="$restes $d"
done
if [ -n "$restes" ]; then
  echo "package: removing banque left${restes}" >&2
  exit 1
fi
echo "package: $(basename "$paquet") installed, comparer run as $eleve, removed without a trace"
