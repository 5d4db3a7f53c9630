#!/bin/sh
# Profiles one run of the program and writes the reports into a directory of
# its own, so that gmon.out, perf.data and rapport.txt never land in the
# source tree.
#
#   profil.sh gprof     BANQUE_PROF GRAPHE_APPELS DOSSIER
#   profil.sh perf      BANQUE DOSSIER
#   profil.sh callgrind BANQUE DOSSIER
#   profil.sh flamme    FLAMME DOSSIER PROGRAMME... [-- AVANT APRES...]
#   profil.sh perf-possible
#                       exits 0 where perf can record as these profiles do;
#                       otherwise prints why and exits 1
set -eu
# Numbers are written and read with a decimal point whatever the user's
# locale (awk and sort follow LC_NUMERIC: 56,1 in French).
export LC_ALL=C

# perf's buffer: 8 MiB a CPU, so that 64 KiB stack copies taken a thousand
# times a second are not lost.  A user without the right to lock that much
# (perf_event_mlock_kb, 516 KiB by default) gets perf's default buffer and
# may lose a few samples, rather than no profile at all.
tampon_perf() {
  if perf record -q -e cpu-clock -m 2048 -o /dev/null true >/dev/null 2>&1; then
    echo "-m 2048"
  fi
}

# Why perf refused, from its error output: its first line, and the kernel's
# setting that most often decides it.
raison_perf() {
  printf '%s (kernel.perf_event_paranoid = %s)' "$(grep -v -x 'Error:' "$1" | grep -m 1 .)" \
    "$(cat /proc/sys/kernel/perf_event_paranoid 2>/dev/null || echo unknown)"
}

haut_du_profil() {
  # The hot spots: the flat profile's lines that hold sampled time.
  awk '/^ *%/ {entete=1} entete && NF == 0 {exit} entete' "$1" | head -n 14
}

case "$1" in
perf-possible)
  command -v perf >/dev/null 2>&1 || { echo "perf is not installed (apt-get install linux-perf)"; exit 1; }
  journal=$(mktemp)
  # Without -q, so that a refusal says why.
  # shellcheck disable=SC2046
  if ! perf record -e cpu-clock -F 999 $(tampon_perf) --call-graph dwarf,65528 -o /dev/null \
    true >/dev/null 2>"$journal"; then
    echo "perf cannot record here: $(raison_perf "$journal")"
    rm -f "$journal"
    exit 1
  fi
  rm -f "$journal"
  ;;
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
  # DWARF unwinding from a copy of the top 64 KiB of the stack, as for the
  # flame graphs: frame pointers give broken chains here (leaf functions keep
  # none), which perf reports as junk callers.
  # shellcheck disable=SC2046
  if ! perf record -e cpu-clock -F 999 $(tampon_perf) --call-graph dwarf,65528 -o perf.data \
    "$programme" >resume.txt 2>perf-erreurs.txt; then
    echo "perf: cannot sample here: $(raison_perf perf-erreurs.txt)"
    exit 0
  fi
  # One line a function: the share of the samples taken in it or in what it
  # called (Children), then in it alone (Self).
  perf report -i perf.data --stdio --children --sort symbol -g none --percent-limit 0.5 \
    2>/dev/null >perf.txt
  echo "profile: $dossier/perf.txt (children, self, function)"
  grep -E '^ +[0-9.]+% +[0-9.]+% +\[\.\]' perf.txt |
    sed -E 's/^ +([0-9.]+%) +([0-9.]+%) +\[\.\] +(.*[^ ]) +- +- *$/  \1  \2  \3/' | head -n 14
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

  # enregistrer PROGRAMME NOM FREQUENCE FOIS PILE: NOM.folded from FOIS runs
  # of PROGRAMME sampled FREQUENCE times a second, keeping its own stacks
  # (not those of the shell that repeats it).  Frame pointers give short or
  # broken stacks here (leaf functions keep none, and the recursion is about
  # 400 frames deep); DWARF unwinding from a copy of the top PILE bytes of
  # the stack gives whole ones.  The stack depth perf script keeps is raised
  # from its default of 127 frames, and the kernel's frames are marked (_[k])
  # so that flamme can fold them.
  enregistrer() {
    mkdir -p "$dossier/$2"
    # shellcheck disable=SC2046
    if ! (cd "$dossier/$2" && perf record -e cpu-clock -F "$3" $(tampon_perf) \
      --call-graph "dwarf,$5" -o perf.data -- sh -c \
      'i=0; while [ $i -lt "$1" ]; do "$0" >resume.txt || exit 1; i=$((i + 1)); done' \
      "$1" "$4" 2>perf-erreurs.txt); then
      echo "flame: perf cannot sample here: $(raison_perf "$dossier/$2/perf-erreurs.txt")"
      return 1
    fi
    comm=$(basename "$1" | cut -c 1-15)
    perf script -i "$dossier/$2/perf.data" --max-stack 4096 -s "$collapse" -- --kernel \
      2>"$dossier/$2/script-erreurs.txt" | awk -v c="$comm" 'index($0, c ";") == 1' \
      >"$dossier/$2.folded"
  }

  # Samples, depth and the share of stacks with a given frame.
  resumer() {
    awk -v svg="$2" '
      { n = $NF; total += n; frames = split($0, f, ";"); if (frames > profond) profond = frames }
      /(^|;)_?_?mcount/ { mcount += n }
      END {
        printf "flame: %s (%d samples, deepest stack %d frames", svg, total, profond - 1
        if (mcount > 0) printf ", %.1f%% in mcount", 100 * mcount / total
        print ")"
      }' "$1"
  }

  # The samples of a profile for a differential graph, and their share
  # outside main.
  echantillons() {
    awk -v nom="$2" '{ s += $NF } !/(^|;)main[; ]/ { hors += $NF }
      END { printf "%d samples of %s, %.1f%% outside main", s, nom, (s > 0 ? 100 * hors / s : 0) }' "$1"
  }

  # The programs before "--" get three views each; after it come pairs of
  # programs, each drawn as the change from the first to the second.
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    programme=$1
    shift
    nom=$(basename "$programme")
    enregistrer "$programme" "$nom" 999 1 65528 || exit 0
    base="$dossier/$nom.folded"
    "$flamme" -t "$nom: CPU time by call stack (perf, cpu-clock)" -o "$dossier/$nom.svg" "$base"
    resumer "$base" "$dossier/$nom.svg"
    "$flamme" --merged -t "$nom: recursion merged (perf, cpu-clock)" \
      -o "$dossier/$nom-merged.svg" "$base"
    echo "flame: $dossier/$nom-merged.svg"
    "$flamme" --inverted -t "$nom: sampled functions and their callers (perf, cpu-clock)" \
      -o "$dossier/$nom-inverted.svg" "$base"
    echo "flame: $dossier/$nom-inverted.svg"
    # gprof's hook as the merged view draws it: the mcount frames that stand
    # right on the recursion.
    awk '{
        n = $NF; total += n; k = split($0, f, ";")
        for (j = 2; j <= k; j++) {
          if (f[j] ~ /mcount/ && f[j - 1] ~ /^nb_facons_rendre/) { dessus += n; break }
        }
      }
      END { if (dessus > 0) printf "%.1f\n", 100 * dessus / total }' "$base" >"$dossier/$nom.mcount"
    if [ -s "$dossier/$nom.mcount" ]; then
      echo "flame: in $nom-merged.svg, mcount above nb_facons_rendre holds $(cat "$dossier/$nom.mcount")% of the samples"
    else
      rm -f "$dossier/$nom.mcount"
    fi
  done
  [ $# -gt 0 ] && shift
  # A program already drawn above keeps its recording.  The others are
  # timed once, then recorded for about four seconds in all, or 1.5 seconds
  # of short runs at ten times the rate: each graph holds some thousands of
  # samples.  Both profiles are cut to main, whatever stood below it: a
  # stack copied whole reaches _start, but some of the short runs' stacks,
  # of which 16 KiB are kept, stop at __libc_start_call_main.
  # The samples outside main (start-up, exit, the kernel's exec, stacks cut
  # short) stand on a frame of their own, without the program's name, which
  # differs between the two.  The kernel's work is folded into its entry
  # points: one frame per system call or page fault of each caller.
  while [ $# -ge 2 ]; do
    for programme in "$1" "$2"; do
      nom=$(basename "$programme")
      [ -s "$dossier/$nom.diff.folded" ] && continue
      if [ ! -s "$dossier/$nom.folded" ]; then
        debut=$(date +%s%N)
        (cd "$dossier" && "$programme" >/dev/null)
        ms=$((($(date +%s%N) - debut) / 1000000 + 1))
        if [ $ms -ge 300 ]; then
          enregistrer "$programme" "$nom" 999 $(((4000 + ms - 1) / ms)) 65528 || exit 0
        else
          enregistrer "$programme" "$nom" 9999 $(((1500 + ms - 1) / ms)) 16384 || exit 0
        fi
      fi
      # banque_essai's versions are essai::NAME, and each, until rewritten,
      # calls the naive NAME: without the namespace the two are one merged
      # frame, on the same chain as banque's NAME.
      sed -e 's/^[^;]*;//' -e 's/;essai::/;/g' "$dossier/$nom.folded" >"$dossier/$nom.diff.folded"
    done
    avant=$(basename "$1")
    apres=$(basename "$2")
    svg="$dossier/diff-$avant-$apres.svg"
    "$flamme" --merged --root main --fold-kernel --diff "$dossier/$avant.diff.folded" \
      -t "From $avant to $apres: share of samples gained (red) and lost (blue)" \
      -o "$svg" "$dossier/$apres.diff.folded"
    echo "flame: $svg ($(echantillons "$dossier/$avant.diff.folded" "$avant"); $(echantillons "$dossier/$apres.diff.folded" "$apres"))"
    shift 2
  done
  ;;
*)
  echo "usage: profil.sh gprof|perf|callgrind|flamme ..." >&2
  exit 2
  ;;
esac
