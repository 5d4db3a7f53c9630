"""comparer's differential flame graphs: each command and the first
recorded by perf several times, the recordings of the two interleaved, and
drawn by flamme with every frame's change of share given its interval
across the recordings (frames whose change lies within the noise drawn
grey).  Standard library, perf and flamme (outils/flamme_main.cpp).
"""
import math
import os
import random
import shlex
import shutil
import subprocess
import tempfile
import time

# What one recording holds at least: some hundreds of samples at perf's
# rate, so that a frame of a few percent is seen in every recording.
SECONDES_PAR_ENREGISTREMENT = 0.5
FREQUENCE = 999
# DWARF unwinding from a copy of the stack's top: frame pointers give
# broken stacks where leaf functions keep none.
PILE = "dwarf,16384"


class Refus(Exception):
    """perf or flamme cannot do what was asked here: one line."""


def raison_perf(erreurs):
    """perf's first line of refusal, and the kernel's setting that most often
    decides it."""
    ligne = next((l for l in erreurs.splitlines() if l.strip() and l.strip() != "Error:"), "")
    try:
        with open("/proc/sys/kernel/perf_event_paranoid") as f:
            reglage = f.read().strip()
    except OSError:
        reglage = "unknown"
    return f"{ligne} (kernel.perf_event_paranoid = {reglage})"


def verifier(flamme, dossier):
    """Raises Refus when perf is missing or cannot record a call graph here,
    when flamme is missing, or when DIR's parent does not exist."""
    if shutil.which("perf") is None:
        raise Refus("--flame: perf is not installed (apt-get install linux-perf)")
    essai = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(FREQUENCE),
                            "--call-graph", PILE, "-o", "/dev/null", "true"],
                           capture_output=True, text=True, check=False)
    if essai.returncode != 0:
        raise Refus(f"--flame: perf cannot record here: {raison_perf(essai.stderr)}")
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


def enregistrer(commande, fois, dossier, nom):
    """perf's recording of `fois` runs of `commande`, folded: the path of a
    file of folded stacks (flamme's input) holding the command's own
    stacks, not the shell's that repeats it, the command's name cut off
    (it stands for the process, not for a function)."""
    donnees = os.path.join(dossier, nom + ".data")
    boucle = 'n=$1; shift; i=0; while [ $i -lt "$n" ]; do "$@" >/dev/null </dev/null || exit 1; ' \
             'i=$((i + 1)); done'
    enregistrement = subprocess.run(
        ["perf", "record", "-q", "-e", "cpu-clock", "-F", str(FREQUENCE), "--call-graph", PILE,
         "-o", donnees, "--", "sh", "-c", boucle, "sh", str(fois)] + list(commande),
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        check=False)
    if enregistrement.returncode != 0:
        raise Refus(f"--flame: perf could not record {shlex.quote(commande[0])}: "
                    f"{raison_perf(enregistrement.stderr)}")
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
                f.write(ligne[len(processus):] + "\n")
    if os.path.getsize(chemin) == 0:
        raise Refus(f"--flame: no sample of {shlex.quote(commande[0])} in its recording")
    return chemin


def dessiner(commandes, lettres, flamme, recordings, dossier, temporaire, graine, journal):
    """Records A and each other command `recordings` times, interleaved in
    an order drawn anew each time, and draws DIR/diff-A-X.svg for each
    command X: the graph of X's stacks, coloured by each frame's change of
    share against A's.  The files appear in DIR only once all are drawn.
    Returns their paths."""
    hasard = random.Random(graine)
    fois = [repetitions(c) for c in commandes]
    plies = {i: [] for i in range(len(commandes))}
    for k in range(recordings):
        ordre = list(range(len(commandes)))
        hasard.shuffle(ordre)
        for i in ordre:
            plies[i].append(enregistrer(commandes[i], fois[i], temporaire,
                                        f"{lettres[i]}-{k + 1}"))
    journal(f"comparer: {recordings} perf recordings of each command, interleaved")
    # Beside DIR, so that each picture moves into it by a rename.
    parent = os.path.dirname(os.path.abspath(dossier))
    dessins = tempfile.mkdtemp(dir=parent, prefix=".comparer-flame-")
    try:
        return tracer(commandes, lettres, flamme, plies, dossier, dessins, journal)
    finally:
        shutil.rmtree(dessins, ignore_errors=True)


def tracer(commandes, lettres, flamme, plies, dossier, dessins, journal):
    noms = []
    for i in range(1, len(commandes)):
        nom = f"diff-A-{lettres[i]}.svg"
        titre = (f"{lettres[i]} against A: each frame's change of share of CPU samples "
                 f"(perf, cpu-clock)")
        options = [flamme, "--fold-kernel", "-t", titre, "-o", os.path.join(dessins, nom)]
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
