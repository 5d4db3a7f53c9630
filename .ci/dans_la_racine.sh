#!/usr/bin/env bash
# Runs a shell command in a directory of an unpacked root, as root there,
# in a mount namespace and a PID namespace of its own: its mounts and every
# process it leaves are gone when it ends.  Its exit status is the
# command's.  Only HOME, TERM, PATH and the VAR=VALUE given reach it.
#
#   .ci/dans_la_racine.sh ROOT DIR COMMAND [VAR=VALUE]...
#
# Needs root (unshare, chroot).
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: .ci/dans_la_racine.sh ROOT DIR COMMAND [VAR=VALUE]..." >&2; exit 2; }
racine=$1 dossier=$2 commande=$3
shift 3
exec unshare --mount --pid --fork --propagation private env RACINE="$racine" \
  COMMANDE="$commande" DOSSIER="$dossier" bash -c '
  set -e
  mount -t proc proc "$RACINE/proc"
  mount -t sysfs sysfs "$RACINE/sys"
  mount --rbind /dev "$RACINE/dev"
  exec chroot "$RACINE" /usr/bin/env -i HOME=/root TERM=dumb "$@" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd \"$DOSSIER\" && set -e && $COMMANDE"
' dans_la_racine "$@"
