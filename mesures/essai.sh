#!/usr/bin/env bash
# Checks the learner's versions of the hot spots (exercices/), built into
# banque_essai, against banque:
#   1. the property tests, each exercise against its naive function;
#   2. the summary and rapport.txt of banque_essai against banque's, byte for
#      byte, naming the first line that differs;
#   3. the CPU time of banque_essai against banque's, over interleaved
#      rounds, with its interval (gain.py);
#   4. the share of each hot spot in gprof's profile before and after.
# Refuses the attempt (exit status 1) when 1 or 2 fails, before timing.
#
#   essai.sh BANQUE BANQUE_ESSAI TEST_ESSAI BANQUE_PROF BANQUE_ESSAI_PROF DOSSIER [TOURS]
set -uo pipefail
# Numbers are written and read with a decimal point whatever the user's
# locale (awk and sort follow LC_NUMERIC: 56,1 in French).
export LC_ALL=C

if [ $# -lt 6 ]; then
  echo "usage: essai.sh BANQUE BANQUE_ESSAI TEST_ESSAI BANQUE_PROF BANQUE_ESSAI_PROF DOSSIER [TOURS]" >&2
  exit 2
fi
# Each program runs in a directory of its own: absolute paths.
banque=$(realpath "$1")
banque_essai=$(realpath "$2")
test_essai=$(realpath "$3")
banque_prof=$(realpath "$4")
banque_essai_prof=$(realpath "$5")
dossier=$(realpath -m "$6")
mesures=$(dirname "$(realpath "$0")")
tours=${7:-11}
points=(nb_facons_rendre nb_paires_opposees rechercher_par_id ajouter_ligne meilleure_periode
  total_par_client nb_clients_distincts total_par_jour trier_par_montant)

for sous_dossier in banque banque_essai banque_prof banque_essai_prof; do
  rm -rf "${dossier:?}/$sous_dossier"
done
mkdir -p "$dossier/banque" "$dossier/banque_essai" "$dossier/banque_prof" "$dossier/banque_essai_prof"
refus=()

echo "essai: 1. property tests of the exercises against the naive analyses"
if "$test_essai" --gtest_brief=1 >"$dossier/tests.txt" 2>&1; then
  echo "  all passed"
else
  grep -E '^\[  FAILED  \] [A-Za-z]' "$dossier/tests.txt" | sort -u | sed 's/^/  /'
  grep -E -A6 'Failure$' "$dossier/tests.txt" | head -n 14 | sed 's/^/    /'
  refus+=("property tests failed (all of them: $dossier/tests.txt)")
fi

# Prints where files $1 and $2 first differ, as a line number and both lines.
premiere_difference() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    for (n = 1;; n++) {
      fa = (getline la <a) > 0; fb = (getline lb <b) > 0
      if (!fa && !fb) exit
      if (!fa) la = "(end of file)"
      if (!fb) lb = "(end of file)"
      if (!fa || !fb || la != lb) {
        printf "first differing line: %d\n    banque:       %s\n    banque_essai: %s\n", n, la, lb
        exit
      }
    }
  }'
}

echo "essai: 2. outputs of banque_essai against banque's"
if ! (cd "$dossier/banque" && "$banque" >resume.txt); then
  echo "essai: banque itself failed; nothing to compare with" >&2
  exit 2
fi
(cd "$dossier/banque_essai" && "$banque_essai" >resume.txt)
statut=$?
for fichier in resume.txt rapport.txt; do
  a="$dossier/banque/$fichier"
  b="$dossier/banque_essai/$fichier"
  [ -e "$b" ] || : >"$b"
  if cmp -s "$a" "$b"; then
    echo "  $fichier: the same"
  else
    nom=$fichier
    [ "$fichier" = resume.txt ] && nom="the summary"
    echo "  $nom differs; $(premiere_difference "$a" "$b")"
    refus+=("$nom differs")
  fi
done
if [ $statut -ne 0 ]; then
  refus+=("banque_essai exited with status $statut")
fi
echo "  fingerprint: banque $(awk '/^Empreinte/ {print $NF}' "$dossier/banque/resume.txt")," \
  "banque_essai $(awk '/^Empreinte/ {print $NF}' "$dossier/banque_essai/resume.txt")"

if [ ${#refus[@]} -gt 0 ]; then
  printf 'essai: REFUSED: %s\n' "${refus[@]}"
  exit 1
fi

echo "essai: 3. CPU time, $tours rounds of the two, interleaved"
python3 "$mesures/gain.py" "$banque" "$banque_essai" --tours "$tours" || refus+=("could not time the programs")
if [ ${#refus[@]} -gt 0 ]; then
  printf 'essai: REFUSED: %s\n' "${refus[@]}"
  exit 1
fi

echo "essai: 4. share of each hot spot, callees included (gprof: banque_prof, then banque_essai_prof)"
(cd "$dossier/banque_prof" && "$banque_prof" >/dev/null && gprof -b "$banque_prof" gmon.out >gprof.txt)
(cd "$dossier/banque_essai_prof" && "$banque_essai_prof" >/dev/null &&
  gprof -b "$banque_essai_prof" gmon.out >gprof.txt)
# Each hot spot's "% time" in the call graph, one line each, in the order of
# points: the naive function in banque_prof, the learner's essai:: version
# in banque_essai_prof.  An empty line where the profile lacks it.
mapfile -t avant < <(python3 "$mesures/parts_gprof.py" "$dossier/banque_prof/gprof.txt" "${points[@]}")
mapfile -t apres < <(python3 "$mesures/parts_gprof.py" "$dossier/banque_essai_prof/gprof.txt" \
  "${points[@]/#/essai::}")
printf '  %-22s %8s %8s\n' "hot spot" before after
for i in "${!points[@]}"; do
  printf '  %-22s %7s%% %7s%%\n' "${points[i]}" "${avant[i]-}" "${apres[i]-}"
done | sort -k3 -n -r
echo "  (whole profiles: $dossier/banque_prof/gprof.txt, $dossier/banque_essai_prof/gprof.txt)"
echo "essai: accepted"
