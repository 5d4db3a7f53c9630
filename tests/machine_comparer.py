"""A made-up shared machine running comparer's rounds (mesures/comparer.py),
for the statistics of its plan and analysis (test_comparer_statistiques.py)
and their breaks (casser_estimateurs.py).

Two programs of about 50 ms each, the ratio of their runs within a round
off by 2% of heavy-tailed noise; the machine drifting from round to round; spells that stretch a run
and the memory witnesses beside it, and spells that the witnesses miss;
optionally a B with two speeds, run by run.  A round costs simulated
seconds on the machine's own clock, so comparer's budget is spent in
simulated time: a comparison takes milliseconds of wall time."""
import functools
import math
import os
import random
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import comparer  # noqa: E402

DUREE = 0.05
TEMOIN = 0.03
# What a round costs beyond its runs: the witnesses on every core, the
# processes' start and the launcher.
SURCOUT_TOUR = 0.30
# t3 draws have a robust spread (1.4826 times their median absolute
# deviation) of about 1.13: the noise is scaled to a robust 2% on the ratio
# of two runs, sqrt(2) times a run's.
ECHELLE_T3 = 1.13 * math.sqrt(2)
# Two speeds of B: this share of its runs this much slower.
LENTS, LENTEUR = 0.35, 0.04


def t3(hasard):
    """A draw of Student's t with 3 degrees of freedom: heavy tails."""
    return hasard.gauss(0, 1) / math.sqrt(hasard.gammavariate(1.5, 2) / 3)


class Machine:
    """One comparison's machine.  `rapport` is B's true speed against A's
    (C's and so on, too) on a quiet machine, `bimodal` gives B two speeds.
    With `rapport` other than 1, B scans more memory: a spell that the
    witnesses see leaves A, which works in registers, as it was.
    un_tour stands in for comparer.un_tour, monotonic for time.monotonic."""

    def __init__(self, hasard, rapport=1.0, bimodal=False, bruit=0.02, derive=0.01, vus=0.05,
                 manques=0.04):
        self.hasard, self.rapport, self.bimodal = hasard, rapport, bimodal
        self.ressenti_a = 1.0 if rapport == 1.0 else 0.0
        self.bruit, self.derive, self.vus, self.manques = bruit, derive, vus, manques
        self.etat, self.horloge = 1.0, 0.0

    def monotonic(self):
        return self.horloge

    def duree(self, cle):
        h = self.hasard
        if cle == "registres":
            return 0.03
        t = DUREE * math.exp(self.bruit / ECHELLE_T3 * t3(h))
        if cle != "A":
            t *= self.rapport * (1 + LENTEUR if self.bimodal and h.random() < LENTS else 1)
        return t

    def un_tour(self, commandes, clocked, args, hasard, fichier_phases):
        h = self.hasard
        self.etat *= math.exp(h.gauss(0, self.derive))
        cles = [comparer.LETTRES[i] for i in range(len(commandes))] + ["registres"]
        hasard.shuffle(cles)
        tour = [("memoire", {"cpu": TEMOIN * self.etat * math.exp(0.01 * h.gauss(0, 1))})]
        for cle in cles:
            etirement, temoin = 1.0, 1.0
            if h.random() < self.vus:
                temoin = 1 + h.uniform(0.2, 0.5)
                etirement = 1 + (temoin - 1) * (self.ressenti_a if cle == "A" else 1.0)
            elif h.random() < self.manques:
                etirement = 1 + h.uniform(0.05, 0.2)
            cpu = self.duree(cle) * self.etat * etirement
            run = {"cpu": cpu, "mur": 1.02 * cpu, "fautes": 800, "memoire": 4 << 20}
            memoire = TEMOIN * self.etat * temoin * math.exp(0.01 * h.gauss(0, 1))
            tour[-1][1]["cpu"] = max(tour[-1][1]["cpu"], memoire)
            tour += [(cle, run), ("memoire", {"cpu": memoire})]
            self.horloge += cpu
        self.horloge += SURCOUT_TOUR * math.exp(0.05 * h.gauss(0, 1))
        return tour


@functools.lru_cache(maxsize=None)
def vrai_rapport(rapport, bimodal, tirages=200000, graine=99):
    """The median of B's time over A's within a round, on a quiet machine
    (no spell, no drift): what comparer's CPU-time ratio estimates."""
    m = Machine(random.Random(graine), rapport, bimodal)
    return statistics.median(m.duree("B") / m.duree("A") for _ in range(tirages))


def comparaison(graine, rapport=1.0, bimodal=False, precision=0.01, budget=60.0, **options):
    """One comparison of A and B as comparer makes it, mesurer_tout then
    analyser, on a new machine: (analyser's result, simulated seconds)."""
    m = Machine(random.Random(graine), rapport, bimodal, **options)
    args = type("Args", (), dict(seed=graine, precision=precision, budget=budget))()
    commandes = [["a"], ["b"]]
    tours, besoin, atteint = comparer.mesurer_tout(commandes, [False, False], args, None,
                                                   lambda _: None, faire_tour=m.un_tour,
                                                   horloge=m.monotonic)
    return comparer.analyser(commandes, [False, False], tours, besoin, atteint, args,
                             m.monotonic()), m.monotonic()
