#!/usr/bin/env bash
# Regenerates every measured figure of the documentation in one run on one
# machine: the pictures and tables under docs/figures/, and
# docs/figures/README.md, which names the machine, the date and what each
# file holds.  The pages quote these files' tables (mesures/citer.py), and
# their quotes are rewritten from the new tables at the end.
#
#   documenter.sh BUILD_DIR SOURCE_DIR [TARGET...]
#
# With targets named (profile, profile-flame, bench, walkthrough, truth), only
# their files are made again; docs/figures/runs.tsv keeps, for every target,
# the run its files come from, and README.md lists them all.
#
# The targets run one after the other, never side by side, so that no timing
# of one is taken while another loads the machine.  Takes 30 to 60 minutes;
# needs what `./verifier.sh --ci --install-only` installs.
set -euo pipefail
# Numbers are written and read with a decimal point whatever the user's
# locale (awk and sort follow LC_NUMERIC: 56,1 in French).
export LC_ALL=C
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
shift 2
demandees=("$@")
[ ${#demandees[@]} -gt 0 ] || demandees=(profile profile-flame bench walkthrough truth)
voulue() { [[ " ${demandees[*]} " == *" $1 "* ]]; }
figures="$source/docs/figures"
mkdir -p "$figures"
journal="$build/docs-journal.txt"
: >"$journal"

charge() { cut -d ' ' -f 1-3 /proc/loadavg; }
# Every figure names the commit it comes from (tests/figures_a_jour.py holds
# them to it): a tree with changes that were never committed has no name.
if ! commit=$(git -C "$source" rev-parse --short HEAD 2>/dev/null); then
  echo "docs: $source is not a git checkout: the figures could not name their commit" >&2
  exit 1
fi
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no -- . ':!docs' ':!README.md')" ]; then
  echo "docs: refused: the tree has uncommitted changes outside docs/ and README.md;" \
    "commit them first, so that the figures name the tree they come from:" >&2
  git -C "$source" status --short --untracked-files=no -- . ':!docs' ':!README.md' >&2
  exit 1
fi
modele=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
machine="$modele, $(nproc) cores"
runs="$figures/runs.tsv"
[ -f "$runs" ] || printf 'target\tseconds\tcommit\tfinished\tload\tmachine\n' >"$runs"

# Runs a target and records the run its files come from.
cible() {
  echo "docs: ---- $1"
  local t0=$SECONDS
  cmake --build "$build" --target "$1" 2>&1 | tee -a "$journal"
  echo "docs: $1 took $((SECONDS - t0)) s" | tee -a "$journal"
  local garde
  garde=$(awk -F '\t' -v c="$1" 'NR == 1 || $1 != c' "$runs")
  printf '%s\n%s\t%s\t%s\t%s\t%s\t%s\n' "$garde" "$1" "$((SECONDS - t0))" "$commit" \
    "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(charge)" "$machine" >"$runs"
}

# The top of a text output, as a Markdown code block with a heading.
extrait() {
  local titre=$1 fichier=$2 lignes=$3
  printf '## %s\n\nFrom `%s`.\n\n```\n' "$titre" "${fichier#"$build"/}"
  head -n "$lignes" "$fichier"
  printf '```\n\n'
}

if voulue profile; then
cible profile
cp "$build/profile/callgraph.svg" "$figures/callgraph.svg"
cible profile-perf
cible profile-callgrind
{
  echo "# The three profilers' raw outputs, top lines"
  echo
  echo "The run is described in [README.md](README.md). How to read each column:"
  echo "[reading the outputs](../reading-outputs.md)."
  echo
  extrait "gprof on banque_prof: flat profile" "$build/profile/gprof.txt" 18
  extrait "perf on banque" "$build/profile/perf/perf.txt" 40
  extrait "callgrind on banque" "$build/profile/callgrind/callgrind.txt" 40
} >"$figures/profils.md"
fi

if voulue profile-flame; then
cible profile-flame
flamme="$build/profile/flame"
rm -f "$figures"/flame-*.svg
for f in "$flamme"/*.svg; do
  cp "$f" "$figures/flame-$(basename "$f")"
done

{
  echo "# Flame graphs: samples and the share of gprof's hook"
  echo
  echo "The run is described in [README.md](README.md)."
  echo
  echo '```'
  grep '^flame:' "$journal" | sed "s|$flamme/|flame-|g"
  echo '```'
  echo
  echo "The same, as a table the pages quote."
  echo
  echo "| Profile | Samples | Deepest stack | In mcount |"
  echo "|---|---:|---:|---:|"
  grep '^flame:' "$journal" | sed -n \
    -e 's/^flame: .*flame-\([^ ]*\)\.svg (\([0-9]*\) samples, deepest stack \([0-9]*\) frames, \([0-9.]*%\) in mcount)$/| \1 | \2 | \3 | \4 |/p' \
    -e 's/^flame: .*flame-\([^ ]*\)\.svg (\([0-9]*\) samples, deepest stack \([0-9]*\) frames)$/| \1 | \2 | \3 | — |/p' \
    -e 's/^flame: in \([^ ]*\)\.svg, mcount above nb_facons_rendre holds \([0-9.]*%\) of the samples$/| \1, above nb_facons_rendre | | | \2 |/p'
} >"$figures/flame.md"
# The browser opens every graph; its screenshot of the zoomed merged view of
# banque_prof shows what a click does.  Its driver comes from the lock file.
[ -d "$source/tests/navigateur/node_modules" ] ||
  (cd "$source/tests/navigateur" && npm ci --no-audit --no-fund) >>"$journal" 2>&1 || true
if sh "$source/tests/navigateur/sur_les_profils.sh" "$flamme" >>"$journal" 2>&1; then
  cp "$flamme/captures/banque_prof-merged-zoom.png" "$figures/flame-zoom.png"
else
  echo "docs: the browser test failed or could not run; flame-zoom.png kept as it was" | tee -a "$journal"
fi
fi

if voulue bench; then
cible bench
cp "$build/bench/scaling.svg" "$figures/scaling.svg"
python3 - "$build/bench/bench.json" >"$figures/bench.md" <<'EOF'
import json, sys
res = [r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("run_type") != "aggregate"]
plus_grand = {}
for r in res:
    famille, taille = r["name"].split("/")[0], int(r["name"].split("/")[1])
    if taille >= plus_grand.get(famille, (0, None))[0]:
        plus_grand[famille] = (taille, r)
print("# Benchmarks: each analysis against its fast twin, at the largest size\n")
print("The run is described in [README.md](README.md). Google Benchmark's time for one call, in milliseconds.\n")
print("| Benchmark | Size | Time |")
print("|---|---:|---:|")
for famille, (taille, r) in sorted(plus_grand.items()):
    ms = r["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    print(f"| `{famille}` | {taille} | {ms:.3g} ms |")
EOF
fi

if voulue walkthrough; then
cible walkthrough
cp "$build/walkthrough/walkthrough.md" "$figures/walkthrough.md"
cp "$build/walkthrough/walkthrough.svg" "$figures/walkthrough.svg"
gzip -9n <"$build/walkthrough/resultats.json" >"$figures/walkthrough-resultats.json.gz"
fi

if voulue truth; then
cible truth
cp "$build/verite/verite.md" "$figures/verite.md"
cp "$build/verite/verite.svg" "$figures/verite.svg"
cp "$build/verite/bruit.svg" "$figures/bruit.svg"
gzip -9n <"$build/verite/resultats.json" >"$figures/verite-resultats.json.gz"
fi

{
  echo "# The runs behind the figures"
  echo
  echo "Every file of this folder but racine-neuve.tsv and tutorial.tsv comes from one of the committed"
  echo "runs below of \`cmake --build build --target docs\` (\`mesures/documenter.sh\`),"
  echo "each on the commit it names; a run of several targets runs them one after the"
  echo "other and copies what they write. \`tests/figures_a_jour.py\` fails once the"
  echo "files a target reads have changed since its commit."
  echo "Compiler: $(g++ --version | head -n 1)."
  echo
  echo "| Target | Time | Commit | Finished | Load average after | Machine |"
  echo "|---|---:|---|---|---|---|"
  awk -F '\t' 'NR > 1 { printf "| `%s` | %s s | `%s` | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6 }' "$runs"
  echo
  echo "| File | What |"
  echo "|---|---|"
  echo "| [profils.md](profils.md) | the top of gprof's, perf's and callgrind's outputs |"
  echo "| [callgraph.svg](callgraph.svg) | gprof's call graph of \`banque_prof\` |"
  echo "| [flame.md](flame.md) | samples per flame graph, and \`mcount\`'s share |"
  for f in "$figures"/flame-*.svg; do
    echo "| [$(basename "$f")]($(basename "$f")) | flame graph |"
  done
  echo "| [flame-zoom.png](flame-zoom.png) | the merged view of \`banque_prof\`, zoomed by a click in Chromium |"
  echo "| [bench.md](bench.md), [scaling.svg](scaling.svg) | Google Benchmark: naive against fast |"
  echo "| [walkthrough.md](walkthrough.md), [walkthrough.svg](walkthrough.svg) | the optimisation walk-through |"
  echo "| [verite.md](verite.md), [verite.svg](verite.svg) | each profiler's estimate against each hot spot's true share |"
  echo "| [verite-resultats.json.gz](verite-resultats.json.gz), [walkthrough-resultats.json.gz](walkthrough-resultats.json.gz) | every timed run and every profile behind those two pages: \`--from\` writes the pages again from them, measuring nothing |"
  echo "| [racine-neuve.tsv](racine-neuve.tsv) | the README's run command and test command in a fresh Debian 12 root, from \`sudo .ci/racine_neuve.sh --figures docs/figures/racine-neuve.tsv\`, each row on the commit it names; \`tests/figures_a_jour.py\` fails once what that run reads or runs has changed since |"
  echo "| [tutorial.tsv](tutorial.tsv) | the tutorial's test followed by a user other than root at \`kernel.perf_event_paranoid\` 2, from \`sudo .ci/tutoriel_eleve.sh --figures docs/figures/tutorial.tsv\`, on the commit it names; stale, as above, once its inputs or the page's commands change |"
  echo "| [bruit.svg](bruit.svg) | every timed run of the truth table against its program's median, the noise's witnesses beside them |"
} >"$figures/README.md"
echo "docs: $figures/README.md"
# The pages' quotes of the tables follow the run; a quote whose cell is gone
# is named, for its page to be mended by hand.
python3 "$source/mesures/citer.py" ecrire "$source" || echo "docs: some pages' quotes need a hand (above)"
