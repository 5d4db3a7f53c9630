#!/usr/bin/env bash
# Runs fuzz targets for a while each and fails on any crash, leak, timeout
# or sanitizer report.
#
#   fuzz/lancer.sh BUILD_DIR SECONDS [TARGET...]
#
# BUILD_DIR was configured with -DCMAKE_CXX_COMPILER=clang++ -DBANQUE_FUZZ=ON
# and its fuzz_* targets built; TARGET is gprof, piles or jumeaux (all three
# by default).  Each target starts from the seeds under fuzz/graines/ and the
# test data; what it adds to its corpus and any crashing input go to
# BUILD_DIR/fuzz/TARGET/.
set -uo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
build=$1
secondes=$2
shift 2
cibles=("$@")
[ ${#cibles[@]} -gt 0 ] || cibles=(gprof piles jumeaux)

echecs=0
for cible in "${cibles[@]}"; do
  travail="$build/fuzz/$cible"
  mkdir -p "$travail/corpus"
  graines=("$racine/fuzz/graines/$cible")
  case $cible in
  gprof) graines+=("$racine/tests/donnees/gprof_petit.txt") ;;
  piles) graines+=("$racine/tests/donnees/piles_petites.folded") ;;
  esac
  cp -r "${graines[@]}" "$travail/corpus/"
  echo "fuzz: $cible for $secondes s"
  # -timeout: one input running this long is a hang (FUZZ_DELAI seconds,
  # 30 by default: on a loaded machine a quick input can wait seconds for a
  # processor); the outer timeout catches a fuzzer that stops answering.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    timeout $((secondes + 120)) "$build/fuzz_$cible" -max_total_time="$secondes" -timeout="${FUZZ_DELAI:-30}" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$travail/" \
    "$travail/corpus" >"$travail/journal.txt" 2>&1
  statut=$?
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ *DONE|^jumeaux:" \
    "$travail/journal.txt" | sed "s/^/fuzz: $cible: /"
  if [ $statut -ne 0 ] || grep -qE "ERROR: |runtime error|SUMMARY: " "$travail/journal.txt"; then
    echo "fuzz: $cible FAILED (exit $statut); journal: $travail/journal.txt"
    grep -E "ERROR: |runtime error|SUMMARY: |Test unit written" "$travail/journal.txt" | head -n 5
    echecs=$((echecs + 1))
  fi
done
[ $echecs -eq 0 ]
