#!/usr/bin/env python3
"""How often comparer's 95% interval on B's CPU time over A's holds the
true ratio, on real programs.

For each pair of commands, comparisons by comparer (half pinned to one core
with taskset, half left to choose their core) alternate with blocks of an
independent runner of its own: A and B once each per round, in an order
drawn anew, each child's user plus system time from os.wait4.  The truth of
a pair, in each mode, is the median over all its rounds of the ratio within
a round, with the sign test's interval from order statistics.  This runner
shares no code with comparer, so a fault in comparer's runner or
statistics cannot hide in its own truth.  With --against, a second
comparer (another checkout's build) takes its turn beside the first in
each pair and mode, against the same truth.

Writes every comparison to a JSON file and prints the share of intervals
that held the truth, overall, by mode, by pair and by rounds, each with its
Wilson 95% interval.  Takes minutes: a lab experiment, run by hand.
"""
import argparse
import json
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

RACINE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

REGISTRES_C = r"""
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
    unsigned long n = strtoul(argv[1], 0, 10), x = 1;
    for (unsigned long i = 0; i < n; i++) {
        x = x * 6364136223846793005UL + 1442695040888963407UL;
        x ^= x >> 29;
    }
    printf("%lu\n", x);
    return 0;
}
"""

# A walk in steps of a page and a line, so that each pass lands on other
# lines, over an array several times the last-level cache.
MEMOIRE_C = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char **argv) {
    size_t n = strtoul(argv[1], 0, 10) << 20, passes = strtoul(argv[2], 0, 10);
    unsigned char *a = malloc(n);
    memset(a, 1, n);
    unsigned long s = 0;
    for (size_t p = 0; p < passes; p++)
        for (size_t i = (p * 64) % 4096; i < n; i += 4096 + 64)
            s += a[i]++;
    printf("%lu\n", s);
    return 0;
}
"""


class Erreur(Exception):
    """What stops the experiment: one line."""


def compiler(source, nom, dossier):
    chemin_c = os.path.join(dossier, nom + ".c")
    with open(chemin_c, "w") as f:
        f.write(source)
    binaire = os.path.join(dossier, nom)
    r = subprocess.run(["cc", "-O1", "-o", binaire, chemin_c], capture_output=True, text=True)
    if r.returncode:
        raise Erreur(f"cc failed on {nom}.c: {r.stderr.strip().splitlines()[-1:]}")
    return binaire


def fichier_texte(chemin, mots=700000):
    """A few MB of words drawn from a small vocabulary: gzip finds work at
    every level."""
    h = random.Random(1)
    vocabulaire = ["".join(h.choice("abcdefghij") for _ in range(h.randint(2, 9)))
                   for _ in range(5000)]
    with open(chemin, "w") as f:
        f.write(" ".join(h.choice(vocabulaire) for _ in range(mots)))


def interprete():
    """The Python interpreter itself, not a shim (pyenv's is a shell
    script, whose start-up would swamp the interpreter's)."""
    return os.path.realpath(sys.executable)


def paires(dossier):
    registres = compiler(REGISTRES_C, "registres", dossier)
    memoire = compiler(MEMOIRE_C, "memoire", dossier)
    texte = os.path.join(dossier, "texte.txt")
    fichier_texte(texte)
    py = interprete()
    return {
        "registres": ([registres, "32000000"], [registres, "35000000"]),
        "memoire": ([memoire, "96", "256"], [memoire, "104", "256"]),
        "gzip": (["gzip", "-1", "-c", texte], ["gzip", "-6", "-c", texte]),
        "python": ([py, "-S", "-c", "pass"], [py, "-c", "pass"]),
        "a_a": ([registres, "32000000"], [registres, "32000000"]),
    }


def temps_cpu(commande, coeur):
    """User plus system seconds of one run of `commande`, on `coeur` when
    given (the child inherits the parent's affinity), else where the
    kernel puts it."""
    tous = os.sched_getaffinity(0)
    if coeur is not None:
        os.sched_setaffinity(0, {coeur})
    try:
        p = subprocess.Popen(commande, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    finally:
        os.sched_setaffinity(0, tous)
    _, statut, usage = os.wait4(p.pid, 0)
    if statut:
        raise Erreur(f"{commande[0]} failed (wait status {statut})")
    return usage.ru_utime + usage.ru_stime


def bloc_verite(a, b, tours, coeur, hasard):
    """`tours` ratios B/A, each from one round of A and B in a drawn order."""
    ratios = []
    for _ in range(tours):
        ordre = [("A", a), ("B", b)]
        hasard.shuffle(ordre)
        t = {cle: temps_cpu(c, coeur) for cle, c in ordre}
        if t["A"] > 0:
            ratios.append(t["B"] / t["A"])
    return ratios


def rang_du_signe(n, niveau=0.95):
    """The largest k such that [x_(k), x_(n+1-k)] (1-based order
    statistics) holds the median with probability >= niveau; 0 if none."""
    k, queue = 0, 0.0
    for j in range(n // 2 + 1):
        queue += math.comb(n, j) / 2 ** n
        if 2 * queue > 1 - niveau:
            break
        k = j + 1
    return k


def intervalle_mediane(valeurs):
    x = sorted(valeurs)
    k = rang_du_signe(len(x))
    if k == 0:
        return None
    return [x[k - 1], x[len(x) - k]]


def wilson(succes, n, z=1.959964):
    if n == 0:
        return [0.0, 1.0]
    p = succes / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    demi = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return [max(0.0, centre - demi), min(1.0, centre + demi)]


def une_comparaison(args, build, a, b, coeur, graine, resultats):
    commande = [os.path.join(build, "comparer"), "--json", "--quiet",
                "--seed", str(graine), "--results", resultats]
    if args.budget is not None:
        commande += ["--budget", str(args.budget)]
    commande += ["--"] + a + ["--"] + b
    if coeur is not None:
        commande = ["taskset", "-c", str(coeur)] + commande
    debut = time.monotonic()
    r = subprocess.run(commande, capture_output=True, text=True)
    duree = time.monotonic() - debut
    if r.returncode:
        derniere = (r.stderr.strip().splitlines() or ["no message"])[-1]
        raise Erreur(f"comparer failed ({r.returncode}): {derniere}")
    cpu = json.loads(r.stdout)["commands"][1]["figures"]["cpu"]["against_A"]
    return {"ratio": cpu["ratio"], "interval": cpu["interval"], "level": cpu["level"],
            "rounds": cpu["rounds"], "verdict": cpu["verdict"], "seconds": duree}


def experience(args, commandes, sortie_dir):
    """Every comparison, and every truth round, by pair and mode."""
    hasard = random.Random(args.seed)
    comparaisons, verite = [], {(p, m): [] for p in commandes for m in ("pinned", "unpinned")}
    for repetition in range(args.repeats):
        for nom in args.pairs:
            a, b = commandes[nom]
            modes = ["pinned", "unpinned"]
            hasard.shuffle(modes)
            for mode in modes:
                coeur = args.core if mode == "pinned" else None
                builds = [("build", args.build)] + ([("against", args.against)]
                                                    if args.against else [])
                hasard.shuffle(builds)
                faites = []
                for etiquette, build in builds:
                    graine = hasard.randrange(1 << 30)
                    fichier = os.path.join(sortie_dir, f"{nom}-{mode}-{repetition}-{etiquette}.json")
                    c = une_comparaison(args, build, a, b, coeur, graine, fichier)
                    c.update(pair=nom, mode=mode, repeat=repetition, seed=graine, results=fichier,
                             build=etiquette)
                    faites.append(c)
                    print(f"{nom:10} {mode:8} #{repetition} {etiquette:7}: {c['ratio']:.4f} "
                          f"[{c['interval'][0]:.4f}, {c['interval'][1]:.4f}] "
                          f"{c['rounds']} rounds, {c['seconds']:.0f} s", file=sys.stderr,
                          flush=True)
                bloc = bloc_verite(a, b, args.truth_rounds, coeur, hasard)
                for c in faites:
                    c["block_truth"] = statistics.median(bloc)
                    c["held_block"] = c["interval"][0] <= c["block_truth"] <= c["interval"][1]
                comparaisons += faites
                verite[nom, mode] += bloc
    return comparaisons, verite


def verites(verite):
    table = {}
    for (nom, mode), ratios in verite.items():
        if ratios:
            table[nom, mode] = {"ratio": statistics.median(ratios),
                                "interval": intervalle_mediane(ratios), "rounds": len(ratios)}
    return table


def juger(comparaisons, table):
    for c in comparaisons:
        vrai = table[c["pair"], c["mode"]]["ratio"]
        bas, haut = c["interval"]
        c["truth"] = vrai
        c["held"] = bas <= vrai <= haut
        ecart = (bas - vrai) if vrai < bas else (vrai - haut) if vrai > haut else 0.0
        c["miss_percent"] = 100 * ecart / vrai
        c["side"] = "below" if vrai < bas else "above" if vrai > haut else None


def classe_de_tours(n):
    return "12-14" if n <= 14 else "15-20" if n <= 20 else ">20"


def ligne(titre, groupe):
    n, k = len(groupe), sum(1 for c in groupe if c["held"])
    bas, haut = wilson(k, n)
    return f"  {titre:14} {k:3}/{n:<3} {100 * k / max(n, 1):5.1f}%  ({100 * bas:.1f}-{100 * haut:.1f}%)"


def resumer(comparaisons, table):
    print("truth (median of the within-round ratio, 95% order-statistics interval):")
    for (nom, mode), v in sorted(table.items()):
        if v["interval"]:
            bas, haut = v["interval"]
            texte = f"[{bas:.4f}, {haut:.4f}] (+-{50 * (haut - bas) / v['ratio']:.2f}%)"
        else:
            texte = "[too few rounds for an interval]"
        print(f"  {nom:10} {mode:8} {v['ratio']:.4f} {texte}, {v['rounds']} rounds")
    if any(c["build"] == "against" for c in comparaisons):
        for etiquette in ("build", "against"):
            print(f"the comparer of --{etiquette}:")
            resumer_groupe([c for c in comparaisons if c["build"] == etiquette])
    else:
        resumer_groupe(comparaisons)


def resumer_groupe(comparaisons):
    print("intervals that held the truth (Wilson 95%):")
    print(ligne("all", comparaisons))
    # The truth of the block just after each comparison: a comparison that
    # holds it but not the whole run's truth saw the machine drift.
    tenus = [dict(c, held=c["held_block"]) for c in comparaisons]
    print(ligne("next block", tenus))
    for titre, cle in (("mode", "mode"), ("pair", "pair")):
        for valeur in sorted({c[cle] for c in comparaisons}):
            print(ligne(f"{titre} {valeur}", [c for c in comparaisons if c[cle] == valeur]))
    for classe in ("12-14", "15-20", ">20"):
        print(ligne(f"rounds {classe}",
                    [c for c in comparaisons if classe_de_tours(c["rounds"]) == classe]))
    for c in comparaisons:
        if not c["held"]:
            print(f"  missed: {c['pair']} {c['mode']} #{c['repeat']}, {c['rounds']} rounds, "
                  f"truth {c['truth']:.4f} {c['side']} [{c['interval'][0]:.4f}, "
                  f"{c['interval'][1]:.4f}] by {c['miss_percent']:.2f}%")


def lire_options(argv):
    analyseur = argparse.ArgumentParser(
        prog="couverture_comparer.py", description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    analyseur.add_argument("--repeats", type=int, default=4,
                           help="comparisons of each pair in each mode (default 4)")
    analyseur.add_argument("--budget", type=float, help="comparer's --budget (default its own)")
    analyseur.add_argument("--truth-rounds", type=int, default=60,
                           help="truth rounds after each comparison (default 60)")
    analyseur.add_argument("--pairs", default="registres,memoire,gzip,python,a_a",
                           help="pairs to compare, comma-separated (default all)")
    analyseur.add_argument("--core", type=int, default=max(os.sched_getaffinity(0)),
                           help="the core of the pinned mode (default the last allowed)")
    analyseur.add_argument("--build", default=os.path.join(RACINE, "build"),
                           help="the build directory holding comparer (default build/)")
    analyseur.add_argument("--against", help="another build directory whose comparer runs "
                           "beside the first, in turn, against the same truth")
    analyseur.add_argument("--output", default="/tmp/couverture/couverture.json",
                           help="the JSON of every comparison (default %(default)s)")
    analyseur.add_argument("--seed", type=int, default=1, help="orders and comparer's seeds")
    args = analyseur.parse_args(argv)
    args.pairs = args.pairs.split(",")
    if args.repeats < 1 or args.truth_rounds < 1:
        raise Erreur("--repeats and --truth-rounds must be at least 1")
    for build in filter(None, (args.build, args.against)):
        if not os.access(os.path.join(build, "comparer"), os.X_OK):
            raise Erreur(f"no comparer in {build}: build the project first")
    if args.core not in os.sched_getaffinity(0):
        raise Erreur(f"--core {args.core}: not a core this process may use")
    return args


def main(argv):
    args = lire_options(argv)
    dossier_sortie = os.path.dirname(os.path.abspath(args.output))
    resultats = os.path.join(dossier_sortie, "resultats")
    os.makedirs(resultats, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="couverture-") as dossier:
        commandes = paires(dossier)
        inconnues = [p for p in args.pairs if p not in commandes]
        if inconnues:
            raise Erreur(f"unknown pair {inconnues[0]}: one of {', '.join(commandes)}")
        comparaisons, verite = experience(args, commandes, resultats)
    table = verites(verite)
    juger(comparaisons, table)
    with open(args.output, "w") as f:
        json.dump({"pairs": {n: {"A": a, "B": b} for n, (a, b) in commandes.items()},
                   "core": args.core, "budget": args.budget,
                   "truth": [dict(pair=n, mode=m, **v) for (n, m), v in table.items()],
                   "truth_ratios": {f"{n} {m}": r for (n, m), r in verite.items() if r},
                   "comparisons": comparaisons}, f, indent=1)
    resumer(comparaisons, table)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Erreur as e:
        print(f"couverture_comparer.py: {e}", file=sys.stderr)
        sys.exit(2)
    except KeyboardInterrupt:
        sys.exit(130)
