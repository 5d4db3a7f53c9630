#!/bin/sh
# The exercise check refuses a wrong version, naming the first line of the
# report that differs and the property test that fails, and accepts the
# exercises as committed, with a share before and after for every hot spot.
#
#   essai_verifie.sh ESSAI_SH DOSSIER BANQUE BANQUE_PROF
#                    BANQUE_ESSAI TEST_ESSAI BANQUE_ESSAI_PROF BANQUE_ESSAI_FAUX TEST_ESSAI_FAUX
set -u
# Numbers are written and read with a decimal point whatever the user's
# locale (awk and sort follow LC_NUMERIC: 56,1 in French).
export LC_ALL=C
script=$1 dossier=$2 banque=$3 banque_prof=$4
essai=$5 test_essai=$6 essai_prof=$7 faux=$8 test_faux=$9
echecs=0
echouer() {
  echo "FAILED: $1"
  echecs=$((echecs + 1))
}
mkdir -p "$dossier"

# The last record generated falls within the best period, whose sum is line
# 3 of the summary and of the report.
timeout 120 "$script" "$banque" "$faux" "$test_faux" "$banque_prof" "$essai_prof" \
  "$dossier/faux" 3 >"$dossier/faux.txt" 2>&1
statut=$?
cat "$dossier/faux.txt"
[ $statut -eq 1 ] || echouer "the wrong version was not refused (status $statut)"
grep -q "rapport.txt differs; first differing line: 3$" "$dossier/faux.txt" ||
  echouer "the refusal does not name line 3 of the report"
grep -q "FAILED  \] Essais.Totaux" "$dossier/faux.txt" ||
  echouer "the refusal does not name the failing property test"
grep -q "^essai: 3\." "$dossier/faux.txt" && echouer "a refused version was timed"

timeout 200 "$script" "$banque" "$essai" "$test_essai" "$banque_prof" "$essai_prof" \
  "$dossier/naif" 3 >"$dossier/naif.txt" 2>&1
statut=$?
cat "$dossier/naif.txt"
[ $statut -eq 0 ] || echouer "the committed exercises were refused (status $statut)"
grep -q "^essai: accepted$" "$dossier/naif.txt" || echouer "no verdict for the committed exercises"
for point in nb_facons_rendre nb_paires_opposees rechercher_par_id ajouter_ligne \
  meilleure_periode total_par_client nb_clients_distincts total_par_jour trier_par_montant; do
  grep -Eq "^  $point +[0-9.]+% +[0-9.]+%$" "$dossier/naif.txt" ||
    echouer "no share before and after for $point"
done
# The hot spots hold nearly all of gprof's sampled time, before and after.
awk '/^  [a-z_]+ +[0-9.]+% +[0-9.]+%$/ { avant += $2; apres += $3 }
  END { exit !(avant > 80 && avant < 101 && apres > 80 && apres < 101) }' "$dossier/naif.txt" ||
  echouer "the shares of the hot spots do not add up to most of the profile"
grep -Eq "^  banque_essai against banque: ([0-9.]+× faster|within noise|\*\*slower\*\*: [0-9.]+× the time) \([0-9.]+–[0-9.]+(, [0-9.]+%)?\), the median of the ratios" \
  "$dossier/naif.txt" || echouer "no ratio of CPU time with its interval"
[ $echecs -eq 0 ]
