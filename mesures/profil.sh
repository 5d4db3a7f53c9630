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
#
# A command that cannot do its job says why in one line on standard error,
# with what to do, and exits 1.
set -eu
# Numbers are written and read with a decimal point whatever the user's
# locale (awk and sort follow LC_NUMERIC: 56,1 in French).
export LC_ALL=C

# Absolute: the commands below change directory before they use it.
ici=$(cd "$(dirname "$0")" && pwd)

# enregistreur FREQUENCE PILE PREFIXE: sets $enregistrement to perf record's
# options for call stacks unwound as PILE says, as this user may record them
# on this kernel (options_perf.py tries them), and prints what the stacks
# leave out, if anything; prints why, after PREFIXE, and returns 1 where
# perf can record none.
enregistreur() {
  if ! sortie=$(python3 "$ici/options_perf.py" "$1" "$2"); then
    echo "${3:+$3: }$sortie" >&2
    return 1
  fi
  enregistrement=$(echo "$sortie" | sed -n 1p)
  laisse=$(echo "$sortie" | sed -n 2p)
  # Said once, however many recordings follow.
  if [ -n "$laisse" ] && [ -z "${laisse_dit:-}" ]; then
    echo "${3:+$3: }$laisse"
    laisse_dit=1
  fi
}

premiere_erreur() {
  grep -v -x 'Error:' "$1" | grep -m 1 . || echo "no message"
}

haut_du_profil() {
  # The hot spots: the flat profile's lines that hold sampled time.
  awk '/^ *%/ {entete=1} entete && NF == 0 {exit} entete' "$1" | head -n 14
}

case "$1" in
perf-possible)
  enregistreur 999 dwarf,65528 "" 2>&1 >/dev/null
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
    echo "profile: the call graph is not drawn: Graphviz's dot is not installed (apt-get install graphviz); $dossier/callgraph.dot was written" >&2
    exit 1
  fi
  ;;
perf)
  programme=$2
  dossier=$3
  mkdir -p "$dossier"
  cd "$dossier"
  # DWARF unwinding from a copy of the top 64 KiB of the stack, as for the
  # flame graphs: frame pointers give broken chains here (leaf functions keep
  # none), which perf reports as junk callers.
  enregistreur 999 dwarf,65528 profile-perf || exit 1
  # shellcheck disable=SC2086
  if ! perf record $enregistrement -o perf.data "$programme" >resume.txt 2>perf-erreurs.txt; then
    echo "profile-perf: the recording of $programme failed: $(premiere_erreur perf-erreurs.txt)" >&2
    exit 1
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
    echo "profile-callgrind: valgrind is not installed (apt-get install valgrind)" >&2
    exit 1
  fi
  if ! valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$programme" >resume.txt \
    2>callgrind-journal.txt; then
    echo "profile-callgrind: the run of $programme failed: $(premiere_erreur callgrind-journal.txt)" >&2
    exit 1
  fi
  callgrind_annotate callgrind.out >callgrind.txt
  echo "profile: $dossier/callgrind.txt"
  grep -E '^ *[0-9,]+ \([ 0-9.]+%\)' callgrind.txt | head -n 12
  ;;
flamme)
  flamme=$2
  dossier=$3
  shift 3
  mkdir -p "$dossier"
  # A recording kept from an earlier run may be of a program built since:
  # only this run's are reused.
  rm -f "$dossier"/*.folded
  enregistreur 999 dwarf,65528 profile-flame || exit 1
  options_999_65528=$enregistrement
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
    # Each rate and stack size is tried once: the variable's name is made of
    # digits only.
    eval "enregistrement=\${options_$3_$5:-}"
    if [ -z "$enregistrement" ]; then
      enregistreur "$3" "dwarf,$5" profile-flame || return 1
      eval "options_$3_$5=\$enregistrement"
    fi
    # shellcheck disable=SC2086
    if ! (cd "$dossier/$2" && perf record $enregistrement -o perf.data -- sh -c \
      'i=0; while [ $i -lt "$1" ]; do "$0" >resume.txt || exit 1; i=$((i + 1)); done' \
      "$1" "$4" 2>perf-erreurs.txt); then
      echo "profile-flame: the recording of $1 failed: $(premiere_erreur "$dossier/$2/perf-erreurs.txt")" >&2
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
    enregistrer "$programme" "$nom" 999 1 65528 || exit 1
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
          enregistrer "$programme" "$nom" 999 $(((4000 + ms - 1) / ms)) 65528 || exit 1
        else
          enregistrer "$programme" "$nom" 9999 $(((1500 + ms - 1) / ms)) 16384 || exit 1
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
