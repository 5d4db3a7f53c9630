#!/usr/bin/env python3
"""comparer's plan and analysis (mesures/comparer.py) against what they
promise, over many comparisons on the simulated machine of
machine_comparer.py: the precision asked reached within the budget, A
against itself called the same, intervals that hold the true ratio 95% of
the time, and the power to see a 2% change.  Each failure names the fault
(tests/casser_estimateurs.py breaks them one by one)."""
import argparse
import math
import os
import random
import statistics
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine_comparer  # noqa: E402
import comparer  # noqa: E402

# A against itself twice as often: its false verdicts are the rarest figure.
N = int(os.environ.get("COMPARER_EXPERIENCES", "400"))
# (name, B's speed against A's, B with two speeds, first seed, comparisons)
SCENARIOS = (("A/A", 1.0, False, 20000, 2 * N), ("A/B 2% slower", 1.02, False, 30000, N),
             ("A/B with two speeds", 1.0, True, 40000, N))


def tolerance(p, n, ecarts=3):
    """`ecarts` binomial standard deviations of a share p over n draws; at
    three, a sound estimator fails with odds of about 1 in 700 a seed."""
    return ecarts * math.sqrt(p * (1 - p) / n)


def comparaisons(rapport, bimodal, graine, n):
    """n comparisons' CPU-time figure of B against A, each a dict with the
    true ratio, the seconds simulated, the precision reached and why it
    was not (comparer's words)."""
    vrai = machine_comparer.vrai_rapport(rapport, bimodal) if bimodal else rapport
    resultats = []
    for k in range(n):
        r, secondes = machine_comparer.comparaison(graine + k, rapport, bimodal)
        c = r["commands"][1]["figures"]["cpu"]["against_A"]
        resultats.append(dict(c, vrai=vrai, secondes=secondes, atteinte=r["precision_reached"],
                              raison=comparer.pourquoi_pas(r)))
    return resultats


class Statistiques(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scenarios = {nom: comparaisons(rapport, bimodal, graine, n)
                         for nom, rapport, bimodal, graine, n in SCENARIOS}

    def toutes(self, *noms):
        return [(nom, cs) for nom, cs in self.scenarios.items() if not noms or nom in noms]

    def test_the_precision_asked_is_reached_within_the_budget(self):
        # The simulated budget holds the rounds that +-1% needs for programs
        # of one speed: 9 comparisons in 10 must reach it.  A B with two
        # speeds needs more than a minute holds (run to the end of its
        # budget, it reaches +-1% in about 80%): whatever misses it says why.
        for nom, cs in self.toutes():
            muettes = sum(c["atteinte"] is not None and c["atteinte"] > 0.01 and not c["raison"]
                          for c in cs)
            self.assertEqual(muettes, 0, f"{nom}: {muettes} comparisons missed ±1% and did not "
                             f"say why")
            if nom == "A/B with two speeds":
                continue
            atteintes = sum(c["atteinte"] is not None and c["atteinte"] <= 0.01 and
                            c["secondes"] <= 60 for c in cs)
            self.assertGreaterEqual(atteintes / len(cs), 0.90 - tolerance(0.9, len(cs), 2),
                                    f"{nom}: ±1% reached within 60 s in "
                                    f"{100 * atteintes / len(cs):.1f}% of {len(cs)} comparisons, "
                                    f"fewer than 90%: the plan asks too few rounds, or the "
                                    f"intervals are wider than the quiet rounds give")

    def test_a_against_itself_is_called_within_noise(self):
        cs = self.scenarios["A/A"]
        autres = sum(c["verdict"] != "within noise" for c in cs)
        self.assertLessEqual(autres / len(cs), 0.05 + tolerance(0.05, len(cs)),
                             f"A/A comparisons called different in {100 * autres / len(cs):.1f}% "
                             f"of {len(cs)}, more than 5%: the interval is too narrow or the "
                             f"verdict uses the wrong level")

    def test_the_intervals_hold_the_true_ratio_95_times_in_100(self):
        # Over every comparison, 93 to 97%: three binomial deviations of
        # the 1600 at 95%; each scenario alone, within its own three.
        tous = []
        for nom, cs in self.toutes():
            tenus = [c["interval"][0] <= c["vrai"] <= c["interval"][1] for c in cs
                     if c["level"] >= 0.95]
            self.assertGreater(len(tenus), len(cs) / 2, f"{nom}: most intervals fall short of 95%")
            tous += tenus
            self.verifier_couverture(nom, tenus, tolerance(0.95, len(tenus)))
        self.verifier_couverture("every scenario", tous, 0.02)

    def verifier_couverture(self, nom, tenus, marge):
        couverture = sum(tenus) / len(tenus)
        self.assertTrue(0.95 - marge <= couverture <= 0.95 + marge,
                        f"{nom}: the 95% intervals held the true ratio in "
                        f"{100 * couverture:.1f}% of {len(tenus)} comparisons: "
                        f"{'too wide' if couverture > 0.95 else 'too narrow or off centre'}")

    def test_the_ratio_is_the_median_of_the_ratios_within_a_round(self):
        # B with two speeds: the ratio of the medians lies off the median of
        # the ratios within a round, and carries the machine's drift.
        for nom, cs in self.toutes():
            ecarts = [c["ratio"] / c["vrai"] - 1 for c in cs]
            biais = statistics.fmean(ecarts)
            dispersion = math.sqrt(statistics.fmean(e * e for e in ecarts))
            self.assertLess(abs(biais), 3 * dispersion / math.sqrt(len(cs)),
                            f"{nom}: the ratio is off the true one by {100 * biais:+.2f}% on "
                            f"average over {len(cs)} comparisons: runs of noisy spells kept, or "
                            f"not the median of the ratios within a round")
            dehors = sum(not c["interval"][0] <= c["ratio"] <= c["interval"][1] for c in cs)
            self.assertEqual(dehors, 0, f"{nom}: the ratio lies outside its own interval in "
                             f"{dehors} of {len(cs)} comparisons: not the median of the ratios "
                             f"the interval is drawn from")

    def test_a_change_of_2_percent_is_seen(self):
        # Planned for +-1%, a 2% change lies twice the half-width away.
        cs = self.scenarios["A/B 2% slower"]
        vus = sum(c["verdict"] == "slower" for c in cs)
        self.assertGreaterEqual(vus / len(cs), 0.90,
                                f"a 2% slower B called slower in {100 * vus / len(cs):.1f}% of "
                                f"{len(cs)} comparisons, fewer than 90%: too little power, too few "
                                f"rounds")


class Derive(unittest.TestCase):
    def test_the_interval_leaves_the_drift_from_round_to_round_out(self):
        # The machine 5% faster or slower from round to round, B 2% slower
        # than A within every round, give or take 0.1%.
        hasard = random.Random(4)
        tours = []
        for _ in range(40):
            etat = math.exp(hasard.gauss(0, 0.05))
            tour = [("memoire", {"cpu": 0.03})]
            for cle, duree in (("A", 0.05), ("B", 0.051)):
                cpu = duree * etat * math.exp(hasard.gauss(0, 0.001))
                tour += [(cle, {"cpu": cpu, "mur": cpu, "fautes": 1, "memoire": 1}),
                         ("memoire", {"cpu": 0.03})]
            tours.append(tour)
        args = argparse.Namespace(precision=0.01)
        r = comparer.analyser([["a"], ["b"]], [False, False], tours, 12, True, args, 1.0)
        c = r["commands"][1]["figures"]["cpu"]["against_A"]
        bas, haut = c["interval"]
        self.assertTrue(bas <= 1.02 <= haut and haut - bas < 0.003,
                        f"B 2% slower in every round, and its interval is ({bas:.4f}, {haut:.4f}): "
                        f"it carries the machine's drift, not drawn from the ratios within a round")


if __name__ == "__main__":
    unittest.main()
