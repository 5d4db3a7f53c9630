#!/usr/bin/env bash
# Follows the tutorial as a learner does: tests/tutoriel.py run by a user
# other than root, with kernel.perf_event_paranoid at 2, on a clone of this
# commit that the user owns.  The setting is put back as it was at the end.
# Fails when the tutorial's test fails, or skips what needs perf where perf
# can record here at all; says how long it took.
#
#   .ci/tutoriel_eleve.sh [--figures FILE]
#
#   --figures FILE  also write the run's time as a table (a .tsv file that
#                   the tutorial quotes)
#
# Needs root: it creates the user ($BANQUE_ELEVE, default eleve) where
# missing, and sets the kernel's setting.
set -euo pipefail
export LC_ALL=C
depot=$(cd "$(dirname "$0")/.." && pwd)
figures=
case "${1:-}" in
--figures) figures=$(realpath -m "$2") ;;
"") ;;
*)
  echo "usage: .ci/tutoriel_eleve.sh [--figures FILE]" >&2
  exit 2
  ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "learner: needs root (useradd, the kernel's setting)" >&2; exit 1; }

eleve=${BANQUE_ELEVE:-eleve}
if ! id -u "$eleve" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$eleve"
fi
maison=$(getent passwd "$eleve" | cut -d: -f6)
reglage=/proc/sys/kernel/perf_event_paranoid
avant=$(cat "$reglage" 2>/dev/null || echo "")
travail=$(mktemp -d /var/tmp/banque-eleve.XXXXXX)
remettre() {
  [ -z "$avant" ] || echo "$avant" >"$reglage" 2>/dev/null || true
  rm -rf --one-file-system "$travail"
}
trap remettre EXIT
if [ -n "$avant" ] && ! echo 2 >"$reglage" 2>/dev/null; then
  echo "learner: cannot set kernel.perf_event_paranoid to 2 here; it stays at $avant"
fi

commit=$(git -C "$depot" rev-parse HEAD)
git clone -q --no-hardlinks "$depot" "$travail/banque"
git -C "$travail/banque" checkout -q --detach "$commit"
chown -R "$eleve:" "$travail"
echo "learner: user $eleve (uid $(id -u "$eleve")), kernel.perf_event_paranoid = $(cat "$reglage" 2>/dev/null || echo unknown), commit ${commit:0:7}"

journal="$travail/journal.txt"
debut=$SECONDS
statut=0
runuser -u "$eleve" -- env -i HOME="$maison" USER="$eleve" TERM=dumb PATH="$PATH" \
  python3 "$travail/banque/tests/tutoriel.py" "$travail/banque" "$travail/copie" 2>&1 |
  tee "$journal" || statut=${PIPESTATUS[0]}
secondes=$((SECONDS - debut))
sautes=$(grep -c '^tutorial: SKIPPED' "$journal" || true)
echo "learner: the tutorial's test as $eleve: ${secondes} s, exit status $statut, ${sautes} blocks skipped"
if [ "$statut" -ne 0 ]; then
  echo "learner: FAILED: the tutorial, followed as $eleve, stopped:"
  grep -E '^(FAILED|tutorial: skipped)' "$journal" | sed 's/^/learner: /'
  exit 1
fi

if [ -n "$figures" ]; then
  modele=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
  mkdir -p "$(dirname "$figures")"
  {
    printf 'run\tminutes\tseconds\tskipped\tcommit\tfinished\tmachine\n'
    printf '%s\t%s min\t%s s\t%s\t%s\t%s\t%s\n' "a user other than root" \
      "$(((secondes + 30) / 60))" "$secondes" "$sautes" "${commit:0:7}" \
      "$(date -u '+%Y-%m-%d %H:%M UTC')" "$modele, $(nproc) cores"
  } >"$figures"
  echo "learner: $figures"
fi
