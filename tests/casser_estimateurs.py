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
the plain 2.5th and 97.5th percentiles; (k) the one-out interval is drawn
over every round's ratio, the layout pairs ignored.  Then comparer's
(test_comparer_statistiques.py): (l) the interval is drawn over B's runs
pooled, each over A's median; (m) the verdict rests on a 90% interval;
(n) the sign test's ranks count the rounds set aside; (o) no plan, the
fewest quiet rounds always; (p) the analysis ignores the witnesses, no
round set aside; (q) the ratio reported is the ratio of the medians.  Exits
1 if the tests fail as shipped, or pass under some break."""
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
import comparer  # noqa: E402
import coureur  # noqa: E402
import estimateurs  # noqa: E402
import plan  # noqa: E402
import test_comparer_statistiques  # noqa: E402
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


def rapports_sans_paires(series, point):
    return verite.rapports_au_tour(series, point)


def avec_verdict(c, bornes, plus, moins):
    """comparer_figure's result `c` with the interval `bornes` and the
    verdict they give."""
    if c is None or c["verdict"].startswith("cannot tell"):
        return c
    verdict = "within noise" if estimateurs.dans_le_bruit(bornes) else \
        plus if bornes[0] > 1 else moins
    return dict(c, interval=list(bornes), verdict=verdict)


def quiets(tours, drapeaux, cle_a, cle_b, figure):
    a = comparer.rapports_calmes(tours, drapeaux, cle_a, figure)
    b = comparer.rapports_calmes(tours, drapeaux, cle_b, figure)
    return a, b, estimateurs.rapports_par_tour(b, a, "valeur")


def figure_groupee(tours, drapeaux, cle_a, cle_b, figure, plus, moins,
                   _vrai=comparer.comparer_figure):
    """B's runs pooled, each over A's median."""
    c = _vrai(tours, drapeaux, cle_a, cle_b, figure, plus, moins)
    a, b, _ = quiets(tours, drapeaux, cle_a, cle_b, figure)
    if c is None:
        return c
    m = statistics.median(r["valeur"] for r in a)
    return avec_verdict(c, estimateurs.intervalle_mediane([r["valeur"] / m for r in b]), plus,
                        moins)


def figure_a_90(tours, drapeaux, cle_a, cle_b, figure, plus, moins,
                _vrai=comparer.comparer_figure):
    c = _vrai(tours, drapeaux, cle_a, cle_b, figure, plus, moins)
    if c is None:
        return c
    return avec_verdict(c, estimateurs.intervalle_mediane(quiets(tours, drapeaux, cle_a, cle_b,
                                                                 figure)[2], 0.90), plus, moins)


def figure_n_de_tous(tours, drapeaux, cle_a, cle_b, figure, plus, moins,
                     _vrai=comparer.comparer_figure):
    """The sign test's rank counted over the rounds in which A or B was
    quiet, applied to the ratios of the rounds in which both were."""
    c = _vrai(tours, drapeaux, cle_a, cle_b, figure, plus, moins)
    if c is None:
        return c
    a, b, v = quiets(tours, drapeaux, cle_a, cle_b, figure)
    v = sorted(v)
    r, _ = estimateurs.rang_mediane(len({x["tour"] for x in a + b}))
    r = min(r, (len(v) + 1) // 2)
    return avec_verdict(c, (v[r - 1], v[len(v) - r]), plus, moins)


def sans_plan(*args, **options):
    return comparer.TOURS_CALMES_MIN


def analyser_sans_temoins(*args, _vrai=comparer.analyser, **options):
    with mock.patch.object(coureur, "calmes", tous_calmes):
        return _vrai(*args, **options)


def rapport_des_medianes(tours, drapeaux, cle_a, cle_b, figure, plus, moins,
                         _vrai=comparer.comparer_figure):
    c = _vrai(tours, drapeaux, cle_a, cle_b, figure, plus, moins)
    if c is None:
        return c
    a, b, _ = quiets(tours, drapeaux, cle_a, cle_b, figure)
    return dict(c, ratio=statistics.median(r["valeur"] for r in b) /
                statistics.median(r["valeur"] for r in a))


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
    "(k) the one-out interval over every round's ratio, the layout pairs ignored": [
        (verite, "rapports_par_disposition", rapports_sans_paires)],
}

CASSES_COMPARER = {
    "(l) comparer's interval on B's runs pooled over A's median": [
        (comparer, "comparer_figure", figure_groupee)],
    "(m) comparer's verdict on a 90% interval": [(comparer, "comparer_figure", figure_a_90)],
    "(n) comparer's sign test counts the rounds set aside": [
        (comparer, "comparer_figure", figure_n_de_tous)],
    "(o) comparer without a plan, the fewest quiet rounds always": [
        (comparer, "besoin_en_tours", sans_plan)],
    "(p) comparer's analysis ignores the witnesses": [
        (comparer, "analyser", analyser_sans_temoins)],
    "(q) comparer reports the ratio of the medians": [
        (comparer, "comparer_figure", rapport_des_medianes)],
}


def lancer(module=test_verite):
    """Runs the module's tests: (tests run, [(test, first line of why)])."""
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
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
    for tests in (test_verite, test_comparer_statistiques):
        n, echecs = lancer(tests)
        print(f"as shipped: {n} tests of {tests.__name__}, {len(echecs)} failed")
        for nom, raison in echecs:
            print(f"  FAILED {nom}: {raison}")
        faute |= bool(echecs)
    casses = [(c, r, test_verite) for c, r in CASSES.items()] + \
        [(c, r, test_comparer_statistiques) for c, r in CASSES_COMPARER.items()]
    for casse, remplacements, tests in casses:
        with contextlib.ExitStack() as pile:
            for module, nom, fonction in remplacements:
                pile.enter_context(mock.patch.object(module, nom, fonction))
            n, echecs = lancer(tests)
        print(f"{casse}: {len(echecs)} of {n} tests fail")
        for nom, raison in echecs:
            print(f"  {nom}: {raison}")
        if not echecs:
            print("  NOT CAUGHT: every test passed with this break")
            faute = True
    return 1 if faute else 0


if __name__ == "__main__":
    sys.exit(main())
