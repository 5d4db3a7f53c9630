#!/usr/bin/env python3
"""Breaks the truth table's estimators one at a time and shows that the
statistics tests (test_verite.py) fail on each break, naming the fault.

    casser_estimateurs.py

The breaks: (a) the interval is the runs' whole range; (b) the share is the
mean of the ratios; (c) no run is set aside, spells or not; (d) the sign
test's interval is one rank too narrow; (e) the rounds stop as soon as
every interval looks narrow enough, re-checked after every round; (f) runs
are set aside on their own time, as well as on their witnesses'; (g) the
layout test says "not beyond the noise" whatever its power; (h) the layout
test permutes runs across rounds, the machine's drift left in; (i) the plan
counts the layouts' spread as the runs'; (j) the closure's bootstrap takes
the plain 2.5th and 97.5th percentiles.  Exits 1
if the tests fail as shipped, or pass under some break."""
import contextlib
import io
import math
import os
import statistics
import sys
import unittest
from unittest import mock

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
sys.path.insert(0, os.path.join(ICI, "..", "mesures"))
import coureur  # noqa: E402
import estimateurs  # noqa: E402
import plan  # noqa: E402
import test_verite  # noqa: E402
import verite  # noqa: E402


def etendue(valeurs, niveau=0.95):
    return min(valeurs), max(valeurs)


def part_moyenne(series, point):
    rapports = verite.rapports_au_tour(series, point)
    return 1 - statistics.fmean(rapports)


def rang_trop_haut(n, niveau=0.95, _vrai=estimateurs.rang_mediane):
    r, cumul = _vrai(n, niveau)
    if r + 1 >= n - r:
        return r, cumul
    return r + 1, cumul + math.comb(n, r) / 2 ** n


def tous_calmes(tours):
    return [[True] * len(t) for t in tours]


def calmes_et_propres(tours, _vrai=coureur.calmes):
    """The witnesses' verdict, and also every run 6% above the fastest fifth
    of its program's quiet runs set aside."""
    drapeaux = _vrai(tours)
    par_cle = {}
    for t, d in zip(tours, drapeaux):
        for (c, r), calme in zip(t, d):
            if calme and c != "memoire":
                par_cle.setdefault(c, []).append(r["cpu"])
    limites = {c: 1.06 * coureur.cinquieme(v) for c, v in par_cle.items()}
    return [[calme and (c == "memoire" or r["cpu"] <= limites[c])
             for (c, r), calme in zip(t, d)] for t, d in zip(tours, drapeaux)]


def chronometrer_sequentiel(programmes, temoin, budget, racine, journal=print, rapport=None,
                            faire_tour=None, duree_tour=None):
    """After the pilot, every interval re-checked after every round; a
    one-out program leaves as soon as its own is narrow enough."""
    points = [p for p in programmes if p not in ("aligne", "tout")]
    restants, tours = list(points), []
    possibles = int(budget / duree_tour) if duree_tour else 1000
    while len(tours) < possibles:
        cles = ["aligne", "tout"] + restants
        tours.append(faire_tour({c: programmes[c][(len(tours) + k) % len(programmes[c])]
                                 for k, c in enumerate(cles)}))
        for _, r in tours[-1]:
            r["tour"] = len(tours)
        if len(tours) >= verite.TOURS_PILOTE:
            series = coureur.series_calmes(tours)
            restants = [p for p in restants if p not in series or
                        (lambda b, h: (h - b) / 2 > verite.precision_voulue(
                            verite.part_hors(series, p)))(*verite.intervalle_hors(
                                {c: series[c] for c in ("aligne", p)}, p))]
            if not restants:
                break
    return tours, len(tours), not restants


def verdict_sans_puissance(effet):
    return "yes" if effet["p"] < 0.05 else "not beyond the noise"


def disposition_sans_tours(par_build, _vrai=estimateurs.effet_disposition, **options):
    return _vrai({b: [(0, x) for _, x in runs] for b, runs in par_build.items()}, **options)


def plan_a_un_niveau(pilote, variance_dispositions, *args, _vrai=plan.tours_deux_niveaux,
                     **options):
    return _vrai(pilote, 0.0, *args, **options)


CASSES = {
    "(a) the interval is [min, max]": [(estimateurs, "intervalle_mediane", etendue)],
    "(b) the share is the mean of the ratios": [(verite, "part_hors", part_moyenne)],
    "(c) no run set aside while spells are present": [(coureur, "calmes", tous_calmes)],
    "(d) the sign-test interval is one rank too narrow": [(estimateurs, "rang_mediane", rang_trop_haut)],
    "(e) a sequential rule re-checks every round without correction":
        [(verite, "chronometrer", chronometrer_sequentiel)],
    "(f) runs are set aside on their own time": [(coureur, "calmes", calmes_et_propres)],
    "(g) the layout verdict whatever the test's power":
        [(estimateurs, "verdict_disposition", verdict_sans_puissance)],
    "(h) the layout test permutes across rounds": [
        (estimateurs, "effet_disposition", disposition_sans_tours)],
    "(i) the plan counts the layouts' spread as the runs'": [
        (plan, "tours_deux_niveaux", plan_a_un_niveau)],
    "(j) the closure's bootstrap at its plain percentiles": [
        (verite, "NIVEAU_FERMETURE", 0.95)],
}


def lancer():
    """Runs test_verite's tests: (tests run, [(test, first line of why)])."""
    suite = unittest.defaultTestLoader.loadTestsFromModule(test_verite)
    resultat = unittest.TestResult()
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        suite.run(resultat)
    echecs = [(t.id().split(".", 1)[1], raison) for t, raison in
              resultat.failures + resultat.errors]

    def pourquoi(trace):
        lignes = [l for l in trace.strip().splitlines() if l.strip()]
        message = next((l for l in lignes if l.startswith(("AssertionError", "Exception"))),
                       lignes[-1]).split(": ", 1)[-1]
        # A long comparison puts the test's own words on its last line.
        propres = lignes[-1].rsplit(" : ", 1)[-1]
        if " : " in lignes[-1] and propres not in message:
            message += " … " + propres
        return message[:300]
    return resultat.testsRun, [(nom, pourquoi(trace)) for nom, trace in echecs]


def main():
    faute = False
    n, echecs = lancer()
    print(f"as shipped: {n} tests, {len(echecs)} failed")
    for nom, raison in echecs:
        print(f"  FAILED {nom}: {raison}")
    faute |= bool(echecs)
    for casse, remplacements in CASSES.items():
        with contextlib.ExitStack() as pile:
            for module, nom, fonction in remplacements:
                pile.enter_context(mock.patch.object(module, nom, fonction))
            n, echecs = lancer()
        print(f"{casse}: {len(echecs)} of {n} tests fail")
        for nom, raison in echecs:
            print(f"  {nom}: {raison}")
        if not echecs:
            print("  NOT CAUGHT: every test passed with this break")
            faute = True
    return 1 if faute else 0


if __name__ == "__main__":
    sys.exit(main())
