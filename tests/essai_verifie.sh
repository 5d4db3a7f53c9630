#!/bin/sh
# The exercise check refuses each wrong version before timing it, in the
# learner's words (the lines each refusal must hold are below), and accepts
# the exercises as committed, with a share before and after for every hot
# spot.
#
#   essai_verifie.sh ESSAI_SH DOSSIER BANQUE BANQUE_PROF
#                    BANQUE_ESSAI TEST_ESSAI BANQUE_ESSAI_PROF
#                    [POINT BANQUE_ESSAI_FAUX TEST_ESSAI_FAUX]...
#
# Each POINT names a hot spot whose exercise tests/donnees/POINT_faux.cpp
# replaces in BANQUE_ESSAI_FAUX and TEST_ESSAI_FAUX.
set -u
# Numbers are written and read with a decimal point whatever the user's
# locale (awk and sort follow LC_NUMERIC: 56,1 in French).
export LC_ALL=C
script=$1 dossier=$2 banque=$3 banque_prof=$4
essai=$5 test_essai=$6 essai_prof=$7
shift 7
echecs=0
echouer() {
  echo "FAILED: $1"
  echecs=$((echecs + 1))
}
mkdir -p "$dossier"

# The lines, as extended regular expressions, that the refusal of POINT's
# wrong version holds.  A refusal holds a hint only where one is listed.
refus_attendu() {
  case $1 in
  total_par_jour)
    # The last record generated falls within the best period, whose sum is
    # line 3 of the summary and of the report.
    cat <<'FIN'
rapport.txt differs; first differing line: 3$
FAILED  \] Essais\.Totaux
^    total_par_jour, on [0-9]+ records?, days -?[0-9]+ to -?[0-9]+: banque's naive version sets totaux\[[0-9]+\] to -?[0-9]+, yours set it to -?[0-9]+$
FIN
    ;;
  rechercher_par_id)
    cat <<'FIN'
rapport.txt: the same$
FAILED  \] Essais\.RechercherParId
^    rechercher_par_id, on [0-9]+ records?, looking up id -?[0-9]+ \((present at index [0-9]+|absent)\): banque's naive version returns (nullptr|the record at index [0-9]+ \(id -?[0-9]+\)), yours returned (nullptr|the record at index [0-9]+ \(id -?[0-9]+\)|a pointer outside the [0-9]+ records)$
^    hint: yours answers for the records of an earlier call at the same address
FIN
    ;;
  trier_par_montant)
    cat <<'FIN'
FAILED  \] Essais\.TrierParMontant
^    trier_par_montant, on [0-9]+ records?, at position [0-9]+: banque's naive version puts \(amount (-?[0-9]+), id -?[0-9]+\) there, yours put \(amount \1, id -?[0-9]+\)$
^    hint: the amounts are in order but not the ids among equal amounts
FIN
    ;;
  meilleure_periode)
    cat <<'FIN'
FAILED  \] Essais\.MeilleurePeriode
^    meilleure_periode, on [0-9]+ days of totals( -?[0-9]+,?)+: banque's naive version returns (-?[0-9]+) for days ([0-9]+) to [0-9]+, yours returned \2 for days \3 to [0-9]+$
^    hint: yours ends a day late
FIN
    ;;
  *) return 1 ;;
  esac
}

while [ $# -ge 3 ]; do
  point=$1 faux=$2 test_faux=$3
  shift 3
  sortie=$dossier/$point.txt
  refus_attendu "$point" >"$dossier/$point.attendu" || echouer "$point: no refusal is listed for it"
  timeout 120 "$script" "$banque" "$faux" "$test_faux" "$banque_prof" "$essai_prof" \
    "$dossier/$point" 3 >"$sortie" 2>&1
  statut=$?
  cat "$sortie"
  [ $statut -eq 1 ] || echouer "$point: the wrong version was not refused (status $statut)"
  while IFS= read -r ligne; do
    grep -Eq -- "$ligne" "$sortie" || echouer "$point: the refusal holds no line matching: $ligne"
  done <"$dossier/$point.attendu"
  if ! grep -q "hint:" "$dossier/$point.attendu" && grep -q "^    hint:" "$sortie"; then
    echouer "$point: the refusal gives a hint where none applies"
  fi
  grep -q "^essai: 3\." "$sortie" && echouer "$point: a refused version was timed"
done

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
grep -Eq "^  banque_essai against banque: ([0-9.]+× faster|within noise|cannot tell|\*\*slower\*\*: [0-9.]+× the time) \([0-9.]+–[0-9.]+(, [0-9.]+%)?\), the median of the ratios" \
  "$dossier/naif.txt" || echouer "no ratio of CPU time with its interval"
[ $echecs -eq 0 ]
