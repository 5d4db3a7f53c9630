#!/usr/bin/env bash
# Runs the README's test command as a new user would: on a clone of this
# commit, in a fresh minimal Debian 12 root (debootstrap's minbase, plus
# cmake, g++, make, git, ca-certificates and python3), with nothing else
# installed.  The command is read from README.md, where the line
# <!-- test command --> stands above it.  Fails when the command fails, and
# names the tests that failed; says how long each part took and which tests
# were skipped, with their reasons.
#
#   .ci/racine_neuve.sh [--figures FILE]
#
#   --figures FILE  also write the run's times as a table (a .tsv file that
#                   the README quotes)
#
# Needs root (debootstrap, chroot, mounts in a namespace of its own).  The
# base root comes from .ci/racine_de_base.sh, which keeps it for the next
# run.  Every run works on a copy, removed at the end.
set -euo pipefail
export LC_ALL=C
depot=$(cd "$(dirname "$0")/.." && pwd)
figures=
case "${1:-}" in
--figures) figures=$(realpath -m "$2") ;;
"") ;;
*)
  echo "usage: .ci/racine_neuve.sh [--figures FILE]" >&2
  exit 2
  ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "racine: needs root (debootstrap, chroot)" >&2; exit 1; }
for outil in debootstrap unshare chroot; do
  command -v "$outil" >/dev/null 2>&1 ||
    { echo "racine: $outil is missing (apt-get install debootstrap util-linux)" >&2; exit 1; }
done

commande=$("$depot/.ci/commande_des_tests.sh" "$depot/README.md")
lancement=$("$depot/.ci/commande_des_tests.sh" "$depot/README.md" "run command")
commit=$(git -C "$depot" rev-parse HEAD)
# The staleness check, among the tests, does not judge the table this run
# makes anew.
en_cours=
[ -z "$figures" ] || en_cours=$(basename "$figures")

debut=$SECONDS
base=$("$depot/.ci/racine_de_base.sh" cmake,g++,make,git,ca-certificates,python3)

travail=$(mktemp -d /var/tmp/banque-racine.XXXXXX)
# --one-file-system: should a mount have outlived its namespace, what it
# shows is left alone.
trap 'rm -rf --one-file-system "$travail"' EXIT
racine="$travail/racine"
mkdir "$racine"
tar -C "$racine" -xf "$base"
cp /etc/resolv.conf "$racine/etc/resolv.conf"
git clone -q --no-hardlinks "$depot" "$racine/root/banque"
git -C "$racine/root/banque" checkout -q --detach "$commit"
secondes_racine=$((SECONDS - debut))
echo "racine: root ready in ${secondes_racine} s; commit ${commit:0:7}"

# Runs command $1 in directory $2 of the root, its output teed to $3.
dans_la_racine() {
  set +e
  "$depot/.ci/dans_la_racine.sh" "$racine" "$2" "$1" \
    ${en_cours:+BANQUE_FIGURES_EN_COURS=$en_cours} 2>&1 | tee "$3"
  local s=${PIPESTATUS[0]}
  set -e
  return "$s"
}

# The run command first, on a clone of its own, so that the test command
# still starts from nothing.
cp -a "$racine/root/banque" "$racine/root/premier"
echo "racine: running the README's run command in /root/premier:"
printf '  %s\n' "$lancement"
debut_lancement=$SECONDS
statut_lancement=0
dans_la_racine "$lancement" /root/premier "$travail/lancement.txt" || statut_lancement=$?
secondes_lancement=$((SECONDS - debut_lancement))
if [ "$statut_lancement" -ne 0 ]; then
  echo "racine: FAILED: the README's run command exited with status $statut_lancement in a fresh root"
  exit 1
fi
grep -q '^Empreinte' "$travail/lancement.txt" ||
  { echo "racine: FAILED: the README's run command printed no fingerprint"; exit 1; }
rm -rf "$racine/root/premier"

echo "racine: running the README's test command in /root/banque:"
printf '  %s\n' "$commande"
journal="$travail/journal.txt"
debut_commande=$SECONDS
statut=0
dans_la_racine "$commande" /root/banque "$journal" || statut=$?
secondes=$((SECONDS - debut_commande))

echo "racine: ---- summary"
echo "racine: the base root and the clone: ${secondes_racine} s"
echo "racine: the README's run command: ${secondes_lancement} s"
echo "racine: the README's test command: ${secondes} s, exit status $statut"
grep -E '^[0-9]+% tests passed' "$journal" | sed 's/^/racine: /' || true
if [ "$statut" -ne 0 ]; then
  echo "racine: FAILED: the README's test command exited with status $statut in a fresh root"
  sed -n '/The following tests FAILED:/,/^[^[:space:]]/p' "$journal" | sed 's/^/racine: /'
  exit 1
fi

if [ -n "$figures" ]; then
  total=$(grep -oE 'tests failed out of [0-9]+' "$journal" | grep -oE '[0-9]+$' | tail -n 1)
  sautes=$(sed -n 's/^verifier: \([0-9]*\) tests skipped:$/\1/p' "$journal" | tail -n 1)
  modele=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  mkdir -p "$(dirname "$figures")"
  {
    printf 'command\tminutes\tseconds\ttests\tskipped\tcommit\tfinished\tmachine\n'
    printf '%s\t%s min\t%s s\t\t\t%s\t%s\t%s\n' "run command" "$(((secondes_lancement + 30) / 60))" \
      "$secondes_lancement" "${commit:0:7}" "$(date -u '+%Y-%m-%d %H:%M UTC')" "$modele, $(nproc) cores"
    printf '%s\t%s min\t%s s\t%s\t%s\t%s\t%s\t%s\n' "$(echo "$commande" | head -n 1)" \
      "$(((secondes + 30) / 60))" "$secondes" "${total:-?}" "${sautes:-0}" "${commit:0:7}" \
      "$(date -u '+%Y-%m-%d %H:%M UTC')" "$modele, $(nproc) cores"
  } >"$figures"
  echo "racine: $figures"
fi
