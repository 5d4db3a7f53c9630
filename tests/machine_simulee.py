"""A made-up shared machine running the truth table's rounds, for the tests
of its estimators (test_verite.py) and their breaks (casser_estimateurs.py).

What goes wrong in real runs is all here: every run off by heavy-tailed
noise; the machine drifting from round to round; spells that stretch a run
and the memory witnesses beside it, and spells that the witnesses miss; the
layouts as a level of their own, each program's 16 layouts a little apart,
and the lookups at two speeds by layout (one layout in four of every
program that still holds them is slow); banque_aligne BASES_PAR_TOUR times
a round, as un_tour runs it; and every run saying its round.  Each
program's runs carry the phases its clocked build writes."""
import functools
import math
import os
import random
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import coureur  # noqa: E402
import verite  # noqa: E402

# Each hot spot's share of banque_aligne's run in a fast layout.
PARTS = {"recursion": 0.56, "paires": 0.16, "recherche": 0.10, "ajout": 0.08,
         "totaux_clients": 0.02, "clients_distincts": 0.012, "totaux_jours": 0.01,
         "periode": 0.004, "tri": 0.004}
# The report's phase without the appended lines, and what a slow layout
# adds to the lookups, as shares of the run.
RAPPORT_SANS_AJOUT = 0.05
LENT = 0.06
DISPOSITIONS = 16
TEMOIN = 0.05


def programmes():
    """{key: its layouts' names}, as chronometrer takes them."""
    return {c: [f"{c}_{k}" for k in range(DISPOSITIONS)] for c in ["aligne", "tout", *PARTS]}


@functools.lru_cache(maxsize=None)
def phases_de(cle, lente):
    """The phases of one run of `cle`'s program, before the noise, in a
    layout where the lookups are slow or not: the hot spots it replaced
    cost nothing."""
    retires = set(PARTS) if cle == "tout" else {cle} & set(PARTS)
    phases = {verite.PHASES[p]: (0.0 if p in retires else s)
              for p, s in PARTS.items() if p != "ajout"}
    phases["rapport"] = RAPPORT_SANS_AJOUT + (0.0 if "ajout" in retires else PARTS["ajout"])
    if "recherche" not in retires and lente:
        phases["requetes"] += LENT
    return phases


DEHORS = 1.0 - sum(PARTS.values()) - RAPPORT_SANS_AJOUT


def t3(hasard):
    """A draw of Student's t with 3 degrees of freedom: heavy tails."""
    return hasard.gauss(0, 1) / math.sqrt(hasard.gammavariate(1.5, 2) / 3)


class Machine:
    def __init__(self, hasard, bruit=0.006, derive=0.01, vus=0.08, manques=0.05, dispersion=0.003):
        self.hasard, self.bruit, self.derive = hasard, bruit, derive
        self.vus, self.manques = vus, manques
        self.etat = 1.0
        # Each layout of each program: its offset, and whether the lookups
        # run at their slow speed in it (one layout in four, at random).
        self.decalages = {(c, k): math.exp(hasard.gauss(0, dispersion))
                          for c in programmes() for k in range(DISPOSITIONS)}
        self.lentes = {(c, k): hasard.random() < 0.25
                       for c in programmes() for k in range(DISPOSITIONS)}

    def course(self, cle, programme, etirement=1.0):
        disposition = int(programme.rsplit("_", 1)[1])
        f = (self.etat * self.decalages[(cle, disposition)] *
             math.exp(self.bruit * t3(self.hasard)) * etirement)
        phases = {ph: v * f for ph, v in phases_de(cle, self.lentes[(cle, disposition)]).items()}
        return {"cpu": DEHORS * f + sum(phases.values()), "mur": 0.0, "phases": phases,
                "executable": programme}

    def tour(self, du_tour):
        """One round as un_tour makes it, from {key: program}."""
        h = self.hasard
        self.etat *= math.exp(h.gauss(0, self.derive))
        cles = list(du_tour) + ["aligne"] * (verite.BASES_PAR_TOUR - 1) + ["registres"]
        h.shuffle(cles)
        tour = [("memoire", {"cpu": TEMOIN * self.etat * math.exp(0.01 * h.gauss(0, 1))})]
        for cle in cles:
            etirement, temoin = 1.0, 1.0
            if h.random() < self.vus:
                etirement = temoin = 1 + h.uniform(0.2, 0.5)
            elif h.random() < self.manques:
                etirement = 1 + h.uniform(0.05, 0.2)
            if cle == "registres":
                run = {"cpu": 0.03 * self.etat * etirement, "mur": 0.0}
            else:
                run = self.course(cle, du_tour[cle], etirement)
            memoire = TEMOIN * self.etat * temoin * math.exp(0.01 * h.gauss(0, 1))
            tour[-1][1]["cpu"] = max(tour[-1][1]["cpu"], memoire)
            tour += [(cle, run), ("memoire", {"cpu": memoire})]
        return tour


@functools.lru_cache(maxsize=None)
def vraie_part(cle, tirages=8000, graine=99):
    """`cle`'s true one-out share, as vraies_parts defines it."""
    hasard = random.Random(graine)
    rapports = []
    for n in range(tirages):
        if n % DISPOSITIONS == 0:
            calme = Machine(hasard, vus=0, manques=0, derive=0)
        base, hors = (hasard.randrange(DISPOSITIONS) for _ in range(2))
        moyenne = statistics.fmean(calme.course("aligne", f"aligne_{base}")["cpu"]
                                   for _ in range(verite.BASES_PAR_TOUR))
        rapports.append(calme.course(cle, f"{cle}_{hors}")["cpu"] / moyenne)
    return 1 - statistics.median(rapports)


def vraies_parts(tirages=8000, graine=99):
    """Each hot spot's true share as the one-out witness defines it: 1 less
    the median ratio of a one-out run to the mean of its round's base runs
    on a quiet machine (no spell, no drift), the layouts drawn anew, those
    any build could have and not one machine's sixteen."""
    return {p: vraie_part(p, tirages, graine) for p in PARTS}


# A round of every program of the real table takes about this many seconds,
# and its budget is this many: the plan is cut where the real one would be.
DUREE_TOUR, BUDGET = 14.0, 140.0


def experiences(n, graine=2013, budget=BUDGET, **options):
    """n experiments as the truth table makes them: chronometrer's pilot
    and plan over a new machine each, within the table's budget; yields
    each one's quiet runs."""
    hasard = random.Random(graine)
    for _ in range(n):
        m = Machine(random.Random(hasard.randrange(1 << 30)), **options)
        tours, _, _ = verite.chronometrer(programmes(), None, budget, None,
                                          journal=lambda _: None, faire_tour=m.tour,
                                          duree_tour=DUREE_TOUR)
        yield coureur.series_calmes(tours)
