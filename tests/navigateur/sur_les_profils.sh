#!/bin/sh
# Opens every flame graph that the profile-flame target drew in headless
# Chromium (flamme_navigateur.mjs), checking the searches against the folded
# stacks and the merged view of banque_prof against the mcount share the
# target printed.  Screenshots of the zoomed graphs land in DOSSIER/captures.
#
#   sur_les_profils.sh DOSSIER   (build/profile/flame)
set -eu
d=$1
ici=$(cd "$(dirname "$0")" && pwd)
for f in banque banque_prof; do
  for v in "" -merged -inverted; do
    test -s "$d/$f$v.svg" || { echo "no $d/$f$v.svg: run the profile-flame target first" >&2; exit 1; }
  done
done
# The last step's differential graph is named after the step before
# banque_rapide, whichever it is.
dernier=$(ls "$d"/diff-banque_etape_*-banque_rapide.svg 2>/dev/null | head -n 1)
test -n "$dernier" || { echo "no differential graph of banque_rapide in $d" >&2; exit 1; }
exec node "$ici/flamme_navigateur.mjs" "$d/captures" \
  "$d/banque.svg=$d/banque.folded" \
  "$d/banque-merged.svg=$d/banque.folded" \
  "$d/banque-inverted.svg=$d/banque.folded" \
  "$d/banque_prof.svg=$d/banque_prof.folded" \
  "$d/banque_prof-merged.svg=$d/banque_prof.folded=$d/banque_prof.mcount" \
  "$d/banque_prof-inverted.svg=$d/banque_prof.folded" \
  "$d/diff-banque-banque_etape_1.svg=$d/banque_etape_1.diff.folded" \
  "$dernier=$d/banque_rapide.diff.folded"
