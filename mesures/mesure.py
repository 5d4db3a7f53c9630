"""Timing whole processes and the statistics of the figures drawn from them:
intervals, rounds planned to a precision, and what counts as a change.

Shared by the walk-through (parcours.py) and the truth table (verite.py).
Standard library only.

The machine is shared: in a noisy spell a run that scans memory can move by
a quarter while a loop that works in registers stays put.  So every figure
here is a median (a spell stretches some runs, not the middle one) with a
distribution-free or bootstrap interval, and the number of rounds is
planned from a pilot: measure the spread first, then repeat as often as the
textbook n = (pi/2)(z s / h)^2 asks for the wanted precision, within a time
budget, and stop there, whatever the figures look like on the way.
"""
import math
import os
import random
import statistics
import subprocess
import time

# Two-sided 95%.
Z_95 = 1.959964
# A median needs pi/2 times the runs of a mean for the same precision when
# the runs are normal; the planning below counts on that.
EFFICACITE_MEDIANE = math.pi / 2


# Every timed process runs on one core, by default this one.  The cores of a
# shared machine need not be alike: on one of ours a memory-bound loop ran
# much slower on the second core than on the first, while a register-bound
# loop and banque did not care, and a process that lands on either at random
# turns that into noise.  Nor do they stay so: the slow core's spell moved
# to the other within a minute, so a caller that can afford a probe picks
# the core for each run (see coeurs()).
COEUR_DE_MESURE = min(os.sched_getaffinity(0))


def coeurs():
    """The cores this process may run on, in order."""
    return sorted(os.sched_getaffinity(0))


def executer_chronometre(commande, dossier, sortie=subprocess.DEVNULL, environnement=None,
                         coeur=None):
    """Runs one process to its end on `coeur` (default COEUR_DE_MESURE).
    Returns (wall seconds, CPU seconds of user plus system time, minor page
    faults).  Raises RuntimeError naming the command when it exits with a
    non-zero status."""
    # The child inherits the calling thread's core.  Not set in the child
    # after the fork: a hook there makes Python fork in full instead of
    # vfork, and the child's copy of the parent, charged to its CPU time,
    # costs milliseconds.
    permis = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {COEUR_DE_MESURE if coeur is None else coeur})
    try:
        debut = time.perf_counter()
        processus = subprocess.Popen(commande, cwd=dossier, stdout=sortie, env=environnement)
    finally:
        os.sched_setaffinity(0, permis)
    _, statut, usage = os.wait4(processus.pid, 0)
    mur = time.perf_counter() - debut
    processus.returncode = os.waitstatus_to_exitcode(statut)
    if processus.returncode != 0:
        raise RuntimeError(f"{commande[0]} exited with status {processus.returncode}")
    return mur, usage.ru_utime + usage.ru_stime, usage.ru_minflt


def executer_sorties(programme, dossier):
    """Runs the program in `dossier`; returns its stdout and the bytes of the
    rapport.txt it wrote there.  Raises RuntimeError naming the program, with
    its error output, when it exits with a non-zero status."""
    resultat = subprocess.run([programme], cwd=dossier, capture_output=True, check=False)
    if resultat.returncode != 0:
        raise RuntimeError(f"{programme} exited with status {resultat.returncode}: "
                           f"{resultat.stderr.decode(errors='replace')}")
    with open(os.path.join(dossier, "rapport.txt"), "rb") as f:
        return resultat.stdout, f.read()


def ecart_robuste(valeurs):
    """The spread of the values as a standard deviation, from their median
    absolute deviation: a noisy spell's few long runs barely move it."""
    if len(valeurs) < 2:
        return 0.0
    m = statistics.median(valeurs)
    return 1.4826 * statistics.median(abs(v - m) for v in valeurs)


def intervalle(valeurs, statistique=statistics.median, niveau=0.95, tirages=2000, graine=1):
    """Percentile bootstrap interval of `statistique` over the values:
    (low, high).  A single value is its own interval."""
    if len(valeurs) < 2:
        return (valeurs[0], valeurs[0]) if valeurs else (float("nan"), float("nan"))
    hasard = random.Random(graine)
    n = len(valeurs)
    tires = sorted(statistique(hasard.choices(valeurs, k=n)) for _ in range(tirages))
    queue = (1 - niveau) / 2
    return tires[int(queue * tirages)], tires[min(tirages - 1, int((1 - queue) * tirages))]


def intervalle_mediane(valeurs, niveau=0.95):
    """Distribution-free interval of the median of independent draws of one
    law, from the sign test: the order statistics x_(r) and x_(n+1-r), r
    the largest rank whose binomial tail stays within (1 - niveau) / 2,
    moved towards x_(r+1) and x_(n-r) by Hettmansperger and Sheather's
    interpolation, so that it holds the median `niveau` of the time, give
    or take half a point (simulated: 94.8 to 95.8% at 95%, six to 24
    draws, normal, heavy-tailed and skewed laws), rather than the 96 to
    99% that the ranks alone give.  With too few
    draws for `niveau` (five or fewer at 95%), the whole range, which holds
    it niveau_mediane(n) of the time.  A percentile bootstrap of a median,
    below twenty draws, holds it less often than it says.
    REQUIRES: valeurs."""
    v = sorted(valeurs)
    n = len(v)
    r, cumul = rang_mediane(n, niveau)
    atteint = 1 - 2 * cumul
    if atteint <= niveau or r >= n - r:
        return v[r - 1], v[n - r]
    # The interpolation holds the median within about half a point of what
    # it aims at, either way: it aims half a point above what it promises.
    vise = min(atteint, niveau + 0.005)
    suivant = atteint - 2 * math.comb(n, r) / 2 ** n
    part = (atteint - vise) / (atteint - suivant)
    poids = (n - r) * part / (r + (n - 2 * r) * part)
    return ((1 - poids) * v[r - 1] + poids * v[r],
            (1 - poids) * v[n - r] + poids * v[n - r - 1])


def rang_mediane(n, niveau=0.95):
    """(r, P(B <= r - 1)) for the sign test's interval x_(r) .. x_(n+1-r)
    of n values: r the largest rank whose tail probability, B the draws
    below the median, Binomial(n, 1/2), stays within (1 - niveau) / 2."""
    queue, r = (1 - niveau) / 2, 1
    cumul = 1 / 2 ** n
    while r < n // 2 and cumul + math.comb(n, r) / 2 ** n <= queue:
        cumul += math.comb(n, r) / 2 ** n
        r += 1
    return r, cumul


def niveau_mediane(n, niveau=0.95):
    """How often intervalle_mediane(values, niveau) over n values holds the
    median: `niveau` from six values on at 95%, less below (five values:
    0.9375)."""
    return min(niveau, 1 - 2 * rang_mediane(n, niveau)[1])


def intervalle_rapport(a, b, niveau=0.95, tirages=2000, graine=1):
    """Bootstrap interval of median(a) / median(b), a and b resampled apart
    (runs of two programs, not paired)."""
    hasard = random.Random(graine)
    tires = sorted(statistics.median(hasard.choices(a, k=len(a))) /
                   statistics.median(hasard.choices(b, k=len(b))) for _ in range(tirages))
    queue = (1 - niveau) / 2
    return tires[int(queue * tirages)], tires[min(tirages - 1, int((1 - queue) * tirages))]


def tours_prevus(pilote, demi_largeur, minimum=5, maximum=100000):
    """Rounds whose median has a 95% interval of +-demi_largeur, in the
    units of the pilot's values, judged from the pilot's robust spread.
    REQUIRES: demi_largeur > 0."""
    s = ecart_robuste(pilote)
    n = math.ceil(EFFICACITE_MEDIANE * (Z_95 * s / demi_largeur) ** 2)
    return max(minimum, min(maximum, n))


def dans_le_bruit(intervalle_rapport_):
    """Whether a ratio's interval holds 1: no change can be told."""
    return intervalle_rapport_[0] <= 1.0 <= intervalle_rapport_[1]


def intervalle_difference(a, b, niveau=0.95, tirages=2000, graine=1):
    """Bootstrap interval of median(a) - median(b), a and b resampled apart
    (runs of two programs, not paired)."""
    hasard = random.Random(graine)
    tires = sorted(statistics.median(hasard.choices(a, k=len(a))) -
                   statistics.median(hasard.choices(b, k=len(b))) for _ in range(tirages))
    queue = (1 - niveau) / 2
    return tires[int(queue * tirages)], tires[min(tirages - 1, int((1 - queue) * tirages))]
