#!/usr/bin/env bash
# The Debian package that cpack builds in the build directory, checked as a
# new user gets it: in a fresh minimal Debian 12 root (debootstrap's
# minbase, with man-db), .ci/paquet_installe.sh installs it with apt-get,
# runs comparer from PATH as a user other than root, and removes it.
#
#   .ci/paquet_debian.sh [BUILD]
#
# Needs root (debootstrap, chroot, mounts in a namespace of its own).  The
# base root comes from .ci/racine_de_base.sh, which keeps it for the next
# run; this run works on a copy, removed at the end.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
construction=$(realpath "${1:-build}")
[ "$(id -u)" -eq 0 ] || { echo "package: needs root (debootstrap, chroot)" >&2; exit 1; }

rm -f "$construction"/banque_*.deb
(cd "$construction" && cpack -G DEB >/dev/null)
paquet=$(echo "$construction"/banque_*.deb)

base=$(.ci/racine_de_base.sh ca-certificates,man-db)
travail=$(mktemp -d /var/tmp/banque-paquet.XXXXXX)
trap 'rm -rf --one-file-system "$travail"' EXIT
mkdir "$travail/racine"
tar -C "$travail/racine" -xf "$base"
cp /etc/resolv.conf "$travail/racine/etc/resolv.conf"
mkdir "$travail/racine/root/paquet"
cp "$paquet" .ci/paquet_installe.sh "$travail/racine/root/paquet/"
.ci/dans_la_racine.sh "$travail/racine" /root/paquet \
  "bash paquet_installe.sh $(basename "$paquet")"
