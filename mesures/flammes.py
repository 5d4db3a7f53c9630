"""comparer's differential flame graphs: each command and the first
recorded by perf several times, the recordings of the two interleaved, each
over the same number of runs, and drawn by flamme with every frame's change
of samples given its interval across the recordings (frames whose change
lies within the noise drawn grey).  Standard library, perf and flamme
(outils/flamme_main.cpp).
"""
import math
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import options_perf

# What one recording holds at least: some hundreds of samples at perf's
# rate, so that a frame of a few percent is seen in every recording.
SECONDES_PAR_ENREGISTREMENT = 0.5
FREQUENCE = 999
# DWARF unwinding from a copy of the stack's top, the largest perf allows
# (a deep recursion's whole stack): frame pointers give broken stacks where
# leaf functions keep none.
PILE = "dwarf,65528"
# A stack whose copy was cut short begins above main's callers, another
# at _start: the same function would stand on two chains.  Where most
# samples pass through main, every stack is cut below it.
PART_PAR_MAIN = 0.5


class Refus(Exception):
    """perf or flamme cannot do what was asked here: one line."""


def verifier(flamme, dossier):
    """Raises Refus when perf is missing or cannot record a call graph here,
    when flamme is missing, or when DIR's parent does not exist."""
    try:
        options_perf.options(FREQUENCE, PILE)
    except options_perf.PerfRefuse as e:
        raise Refus(f"--flame: {e}") from None
    if not flamme or not os.access(flamme, os.X_OK):
        raise Refus("--flame: no flame-graph drawer: give --flamme PATH (the build's flamme)")
    parent = os.path.dirname(os.path.abspath(dossier))
    if not os.path.isdir(parent):
        raise Refus(f"--flame: no directory {parent}")


def repetitions(commande):
    """Runs of `commande` that fill one recording, from one run's time."""
    debut = time.perf_counter()
    subprocess.run(commande, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return max(1, math.ceil(SECONDES_PAR_ENREGISTREMENT / (time.perf_counter() - debut)))


def enregistrer(commande, fois, dossier, nom, retirer=()):
    """perf's recording of `fois` runs of `commande`, folded: the path of a
    file of folded stacks (flamme's input) holding the command's own
    stacks, not the shell's that repeats it, the command's name cut off
    (it stands for the process, not for a function)."""
    donnees = os.path.join(dossier, nom + ".data")
    boucle = 'n=$1; shift; i=0; while [ $i -lt "$n" ]; do "$@" >/dev/null </dev/null || exit 1; ' \
             'i=$((i + 1)); done'
    enregistrement = subprocess.run(
        ["perf", "record", "-q", *options_perf.options(FREQUENCE, PILE)[0], "-o", donnees, "--",
         "sh", "-c", boucle, "sh", str(fois)] + list(commande),
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        check=False)
    if enregistrement.returncode != 0:
        raise Refus(f"--flame: perf could not record {shlex.quote(commande[0])}: "
                    f"{options_perf.raison(enregistrement.stderr)}")
    repli = os.path.join(subprocess.run(["perf", "--exec-path"], capture_output=True, text=True,
                                        check=True).stdout.strip(),
                         "scripts", "python", "stackcollapse.py")
    script = subprocess.run(["perf", "script", "-i", donnees, "--max-stack", "4096", "-s", repli,
                             "--", "--kernel"], capture_output=True, text=True, check=False)
    if script.returncode != 0:
        raise Refus(f"--flame: perf script failed: {script.stderr.strip().splitlines()[-1:]}")
    os.remove(donnees)
    processus = os.path.basename(commande[0])[:15] + ";"
    chemin = os.path.join(dossier, nom + ".folded")
    with open(chemin, "w") as f:
        for ligne in script.stdout.splitlines():
            if ligne.startswith(processus):
                ligne = ligne[len(processus):]
                for prefixe in retirer:
                    ligne = ligne.replace(";" + prefixe, ";")
                f.write(ligne + "\n")
    if os.path.getsize(chemin) == 0:
        raise Refus(f"--flame: no sample of {shlex.quote(commande[0])} in its recording")
    return chemin


def dessiner(commandes, lettres, flamme, recordings, dossier, temporaire, graine, journal,
             options_flamme=(), retirer=(), titres=None):
    """Records the first command and each other `recordings` times,
    interleaved in an order drawn anew each time, and draws, for each other
    command X, DIR/diff-A-X.svg (with `lettres` A and X): the graph of X's
    stacks, coloured by each frame's change of samples against the first's.
    `options_flamme` go to flamme; every frame name's prefix in `retirer`
    is cut off (a namespace that two versions of a function differ by);
    `titres`, one per other command, replace the titles.  The files appear
    in DIR only once all are drawn.  Returns their paths."""
    hasard = random.Random(graine)
    laisse = options_perf.options(FREQUENCE, PILE)[1]
    if laisse:
        journal(f"flame: {laisse}")
    # Every recording covers the same runs, A's number for all: samples at
    # one rate then stand for CPU time, and a frame is compared by its
    # samples, not its share, which a change elsewhere would move.
    fois = repetitions(commandes[0])
    plies = {i: [] for i in range(len(commandes))}
    for k in range(recordings):
        ordre = list(range(len(commandes)))
        hasard.shuffle(ordre)
        for i in ordre:
            plies[i].append(enregistrer(commandes[i], fois, temporaire,
                                        f"{lettres[i]}-{k + 1}", retirer))
    journal(f"{recordings} perf recordings of each command, interleaved")
    # Beside DIR, so that each picture moves into it by a rename.
    parent = os.path.dirname(os.path.abspath(dossier))
    dessins = tempfile.mkdtemp(dir=parent, prefix=".comparer-flame-")
    try:
        return tracer(commandes, lettres, flamme, plies, dossier, dessins, journal,
                      options_flamme, titres)
    finally:
        shutil.rmtree(dessins, ignore_errors=True)


def part_par_main(plie):
    """The share of a folded file's samples whose stack holds main."""
    total = dedans = 0
    with open(plie) as f:
        for ligne in f:
            pile, _, nombre = ligne.rstrip("\n").rpartition(" ")
            if nombre.isdigit():
                total += int(nombre)
                if "main" in pile.split(";"):
                    dedans += int(nombre)
    return dedans / total if total else 0.0


def tracer(commandes, lettres, flamme, plies, dossier, dessins, journal, options_flamme, titres):
    if "--root" not in options_flamme and part_par_main(plies[0][0]) >= PART_PAR_MAIN:
        options_flamme = [*options_flamme, "--root", "main"]
    noms = []
    for i in range(1, len(commandes)):
        nom = f"diff-{lettres[0]}-{lettres[i]}.svg"
        titre = titres[i - 1] if titres else (
            f"{lettres[i]} against {lettres[0]}: each frame's change of CPU samples over the "
            f"same runs (perf, cpu-clock)")
        options = [flamme, "--fold-kernel", "--counts", *options_flamme, "-t", titre, "-o",
                   os.path.join(dessins, nom)]
        for chemin in plies[0]:
            options += ["--diff", chemin]
        trace = subprocess.run(options + plies[i], capture_output=True, text=True, check=False)
        if trace.returncode != 0:
            raise Refus(f"--flame: flamme failed: {trace.stderr.strip()}")
        for ligne in trace.stderr.strip().splitlines():
            journal(ligne)
        noms.append(nom)
    os.makedirs(dossier, exist_ok=True)
    chemins = []
    for nom in noms:
        chemin = os.path.join(dossier, nom)
        os.replace(os.path.join(dessins, nom), chemin)
        chemins.append(chemin)
    return chemins


def main():
    """flammes.py --flamme PATH [--recordings N] [--retirer PREFIX]...
    [--titre TITLE] DIR A B [-- FLAMME_OPTION...]: DIR/diff-NAME_A-NAME_B.svg,
    NAME the programs' file names, from N recordings of each."""
    import argparse
    argv = sys.argv[1:]
    options_flamme = []
    if "--" in argv:
        options_flamme = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    analyseur = argparse.ArgumentParser(prog="flammes.py", description=main.__doc__)
    analyseur.add_argument("--flamme", required=True)
    analyseur.add_argument("--recordings", type=int, default=8)
    analyseur.add_argument("--retirer", action="append", default=[])
    analyseur.add_argument("--titre")
    analyseur.add_argument("dossier")
    analyseur.add_argument("avant")
    analyseur.add_argument("apres")
    args = analyseur.parse_args(argv)
    temporaire = tempfile.mkdtemp(prefix="flammes-")
    dossier = os.path.abspath(args.dossier)
    avant, apres = os.path.abspath(args.avant), os.path.abspath(args.apres)
    # The programs may write files where they run: not in the caller's tree.
    os.chdir(temporaire)
    try:
        verifier(args.flamme, dossier)
        chemins = dessiner([[avant], [apres]], [os.path.basename(avant), os.path.basename(apres)],
                           args.flamme, args.recordings, dossier, temporaire, 17,
                           lambda texte: print(texte), options_flamme, args.retirer,
                           [args.titre] if args.titre else None)
    except Refus as e:
        print(f"flame: {e}".replace("--flame: ", ""), file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(temporaire, ignore_errors=True)
    for chemin in chemins:
        print(f"flame: {chemin}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
