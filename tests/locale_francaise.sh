#!/bin/sh
# In a French locale, the profiles still write their shares with a decimal
# point: the pages, the browser check and the learner's scripts read them
# back.  Skipped (77) where no French locale can be built or perf cannot
# record.
#
#   locale_francaise.sh PROFIL_SH FLAMME BANQUE_PROF
set -u
profil=$1
flamme=$2
banque_prof=$3
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
if ! localedef -i fr_FR -f UTF-8 "$dossier/fr_FR.UTF-8" >/dev/null 2>&1; then
  echo "skipped: no French locale can be built here (localedef -i fr_FR)"
  exit 77
fi
export LOCPATH="$dossier" LC_ALL=fr_FR.UTF-8
if [ "$(awk 'BEGIN { printf "%.1f", 1.5 }')" != "1,5" ]; then
  echo "skipped: awk writes 1.5 with a point even in fr_FR here; nothing to check"
  exit 77
fi
if ! raison=$(sh "$profil" perf-possible); then
  echo "skipped: $raison"
  exit 77
fi
sh "$profil" flamme "$flamme" "$dossier/flamme" "$banque_prof" >"$dossier/sortie.txt" 2>&1
ligne=$(grep 'mcount above nb_facons_rendre holds' "$dossier/sortie.txt")
part=$(cat "$dossier/flamme/$(basename "$banque_prof").mcount" 2>/dev/null)
echo "$ligne"
if ! echo "$ligne" | grep -Eq 'holds [0-9]+\.[0-9]% of'; then
  echo "FAILED: in fr_FR, profil.sh wrote the mcount share without a decimal point: $ligne"
  exit 1
fi
if ! echo "$part" | grep -Eqx '[0-9]+\.[0-9]'; then
  echo "FAILED: in fr_FR, the .mcount file the browser check reads holds '$part'"
  exit 1
fi
