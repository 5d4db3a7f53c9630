#!/usr/bin/env bash
# Prints the path of a tarball of a fresh minimal Debian 12 root
# (debootstrap's minbase, plus the packages named), building it where none
# is kept.  The tarball lives in $BANQUE_RACINES (default /var/cache/banque),
# named after what it holds, so that the next run on this machine only
# unpacks it; building one takes a few minutes, from deb.debian.org.
#
#   .ci/racine_de_base.sh PACKAGE[,PACKAGE]...
#
# Needs root (debootstrap).  What it says goes to standard error.
set -euo pipefail
export LC_ALL=C
[ $# -eq 1 ] || { echo "usage: .ci/racine_de_base.sh PACKAGE[,PACKAGE]..." >&2; exit 2; }
paquets=$1
[ "$(id -u)" -eq 0 ] || { echo "racine: needs root (debootstrap)" >&2; exit 1; }
command -v debootstrap >/dev/null 2>&1 ||
  { echo "racine: debootstrap is missing (apt-get install debootstrap)" >&2; exit 1; }

suite=bookworm
miroir=http://deb.debian.org/debian
cache=${BANQUE_RACINES:-/var/cache/banque}
empreinte=$(printf '%s %s minbase %s' "$suite" "$miroir" "$paquets" | sha256sum | cut -c 1-12)
base="$cache/debian-$suite-minbase-$empreinte.tar"

mkdir -p "$cache"
if [ -s "$base" ]; then
  echo "racine: base root kept from an earlier run: $base" >&2
else
  echo "racine: building the base root: debootstrap --variant=minbase --include=$paquets $suite" >&2
  neuve=$(mktemp -d "$cache/construction.XXXXXX")
  # A half-built root is never kept: only a finished one is renamed into place.
  if ! debootstrap --variant=minbase --include="$paquets" "$suite" "$neuve/racine" "$miroir" \
    >"$neuve/debootstrap.log" 2>&1; then
    tail -n 20 "$neuve/debootstrap.log" >&2
    echo "racine: debootstrap failed" >&2
    rm -rf --one-file-system "$neuve"
    exit 1
  fi
  tar -C "$neuve/racine" -cf "$neuve/base.tar" .
  mv "$neuve/base.tar" "$base"
  rm -rf --one-file-system "$neuve"
fi
echo "$base"
