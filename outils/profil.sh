#!/bin/sh
# Profiles one run of the program and writes the reports into a directory of
# its own, so that gmon.out, perf.data and rapport.txt never land in the
# source tree.
#
#   profil.sh gprof     BANQUE_PROF GRAPHE_APPELS DOSSIER
#   profil.sh perf      BANQUE DOSSIER
#   profil.sh callgrind BANQUE DOSSIER
#   profil.sh flamme    FLAMME DOSSIER PROGRAMME...
set -eu

haut_du_profil() {
  # The hot spots: the flat profile's lines that hold sampled time.
  awk '/^ *%/ {entete=1} entete && NF == 0 {exit} entete' "$1" | head -n 14
}

case "$1" in
gprof)
  programme=$2
  convertisseur=$3
  dossier=$4
  mkdir -p "$dossier"
  cd "$dossier"
  rm -f gmon.out
  "$programme" >resume.txt
  gprof -b "$programme" gmon.out >gprof.txt
  echo "profile: $dossier/gprof.txt"
  haut_du_profil gprof.txt
  "$convertisseur" gprof.txt callgraph.dot
  if command -v dot >/dev/null 2>&1; then
    dot -Tsvg callgraph.dot -o callgraph.svg
    echo "call graph: $dossier/callgraph.svg"
  else
    echo "call graph: Graphviz 'dot' is not installed (apt-get install graphviz); only $dossier/callgraph.dot was written"
  fi
  ;;
perf)
  programme=$2
  dossier=$3
  mkdir -p "$dossier"
  cd "$dossier"
  if ! command -v perf >/dev/null 2>&1; then
    echo "perf: not installed (apt-get install linux-perf); no perf profile"
    exit 0
  fi
  if ! perf record -q -o perf.data -g "$programme" >resume.txt 2>perf-erreurs.txt; then
    echo "perf: cannot sample here: $(head -n 1 perf-erreurs.txt)"
    exit 0
  fi
  perf report -i perf.data --stdio --no-children --percent-limit 0.5 2>/dev/null >perf.txt
  echo "profile: $dossier/perf.txt"
  perf report -i perf.data --stdio --no-children --sort symbol -g none --percent-limit 0.5 \
    2>/dev/null | grep -E '^ +[0-9]' | awk '{print "  " $1 "  " $3}' | head -n 12
  ;;
callgrind)
  programme=$2
  dossier=$3
  mkdir -p "$dossier"
  cd "$dossier"
  if ! command -v valgrind >/dev/null 2>&1; then
    echo "callgrind: valgrind is not installed (apt-get install valgrind); no callgrind profile"
    exit 0
  fi
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$programme" >resume.txt 2>callgrind-journal.txt
  callgrind_annotate callgrind.out >callgrind.txt
  echo "profile: $dossier/callgrind.txt"
  grep -E '^ *[0-9,]+ \([ 0-9.]+%\)' callgrind.txt | head -n 12
  ;;
flamme)
  flamme=$2
  dossier=$3
  shift 3
  mkdir -p "$dossier"
  if ! command -v perf >/dev/null 2>&1; then
    echo "flame: perf is not installed (apt-get install linux-perf); no flame graph"
    exit 0
  fi
  collapse="$(perf --exec-path)/scripts/python/stackcollapse.py"
  for programme in "$@"; do
    nom=$(basename "$programme")
    mkdir -p "$dossier/$nom"
    # Frame pointers give short or broken stacks here (leaf functions keep
    # none, and the recursion is about 400 frames deep); DWARF unwinding from
    # a copy of the top 64 KiB of the stack gives whole ones.  The stack
    # depth perf script keeps is raised from its default of 127 frames.
    if ! (cd "$dossier/$nom" && perf record -q -e cpu-clock -F 999 -m 2048 \
      --call-graph dwarf,65528 -o perf.data "$programme" >resume.txt 2>perf-erreurs.txt); then
      echo "flame: perf cannot sample here: $(head -n 1 "$dossier/$nom/perf-erreurs.txt")"
      exit 0
    fi
    perf script -i "$dossier/$nom/perf.data" --max-stack 4096 -s "$collapse" \
      >"$dossier/$nom.folded" 2>"$dossier/$nom/script-erreurs.txt"
    "$flamme" "$nom: CPU time by call stack (perf, cpu-clock)" <"$dossier/$nom.folded" \
      >"$dossier/$nom.svg"
    awk -v nom="$nom" -v svg="$dossier/$nom.svg" '
      { n = $NF; total += n; frames = split($0, f, ";"); if (frames > profond) profond = frames }
      /(^|;)_?_?mcount/ { mcount += n }
      END {
        printf "flame: %s (%d samples, deepest stack %d frames", svg, total, profond - 1
        if (mcount > 0) printf ", %.1f%% in mcount", 100 * mcount / total
        print ")"
      }' "$dossier/$nom.folded"
  done
  ;;
*)
  echo "usage: profil.sh gprof|perf|callgrind|flamme ..." >&2
  exit 2
  ;;
esac
