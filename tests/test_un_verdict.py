#!/usr/bin/env python3
"""The same rounds get the same verdict from every tool that judges a
ratio: comparer (B against A), and the walk-through's step against the
step before, which the exercises' gain prints too (A before, B after).
Each case is a set of rounds of two programs; each tool reads them in its
own form."""
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import comparer  # noqa: E402
import parcours  # noqa: E402

# comparer's words for B over A, against the walk-through's for A to B.
ACCORDS = {"slower": parcours.PLUS_LENT, "faster": parcours.PLUS_RAPIDE,
           "within noise": parcours.BRUIT}


def rounds(n, rapport, bruit, graine):
    """n rounds of A (10 ms) and B (rapport times A), each run off by up to
    `bruit`: [(A's CPU seconds, B's)]."""
    hasard = random.Random(graine)
    return [(0.01 * (1 + hasard.uniform(-bruit, bruit)),
             0.01 * rapport * (1 + hasard.uniform(-bruit, bruit))) for _ in range(n)]


def verdict_de_comparer(couples):
    tours = [[("A", {"cpu": a}), ("B", {"cpu": b})] for a, b in couples]
    drapeaux = [[True, True] for _ in tours]
    c = comparer.comparer_figure(tours, drapeaux, "A", "B", lambda r: r["cpu"], "slower",
                                 "faster")
    return c["verdict"]


def verdict_du_parcours(couples):
    avant = [{"cpu": a, "tour": k} for k, (a, _) in enumerate(couples)]
    apres = [{"cpu": b, "tour": k} for k, (_, b) in enumerate(couples)]
    return parcours.changement(avant, apres)[0]


class UnVerdict(unittest.TestCase):
    CAS = [  # (name, rounds, comparer's verdict)
        ("B 5% slower, 20 rounds", rounds(20, 1.05, 0.01, 1), "slower"),
        ("B 5% faster, 20 rounds", rounds(20, 0.95, 0.01, 2), "faster"),
        ("the same program, 40 rounds", rounds(40, 1.0, 0.02, 3), "within noise"),
        ("B 25% faster, only 5 rounds", rounds(5, 0.8, 0.01, 4), "cannot tell"),
        ("B 2% slower within 3% noise, 6 rounds", rounds(6, 1.02, 0.03, 5), None),
    ]

    def test_every_tool_gives_the_same_rounds_the_same_verdict(self):
        for nom, couples, attendu in self.CAS:
            with self.subTest(nom):
                selon_comparer = verdict_de_comparer(couples)
                selon_parcours = verdict_du_parcours(couples)
                if attendu is not None:
                    self.assertTrue(selon_comparer.startswith(attendu),
                                    f"{nom}: comparer says {selon_comparer!r}")
                mot = selon_comparer.split(":")[0]
                self.assertEqual(ACCORDS.get(mot, parcours.INDECIS if mot == "cannot tell"
                                             else None), selon_parcours,
                                 f"{nom}: comparer says {selon_comparer!r}, the walk-through "
                                 f"and the exercises' gain {selon_parcours!r}")

    def test_comparer_prints_no_bound_that_reads_as_the_other_side_of_1(self):
        cas = [((1.0004, 1.05), "1.0200× (1.0004–1.0500)"), ((0.97, 1.03), "1.020× (0.970–1.030)"),
               ((0.95, 0.9996), "1.0200× (0.9500–0.9996)")]
        for bornes, attendu in cas:
            with self.subTest(bornes):
                texte, _ = comparer.texte_rapport({"interval": bornes, "ratio": 1.02,
                                                   "level": 0.95, "verdict": ""})
                self.assertEqual(texte, attendu)


class LigneDeVerdict(unittest.TestCase):
    """comparer's first lines: each command's verdict against A, in words,
    coloured only when asked."""

    def test_the_sentence_starts_with_the_verdict_and_keeps_its_interval(self):
        def entree(ratio, bornes, niveau, verdict):
            return {"key": "B", "figures": {"cpu": {"against_A": {
                "ratio": ratio, "interval": bornes, "level": niveau, "verdict": verdict}}}}
        cas = [
            (entree(1.095, (1.079, 1.099), 0.95, "slower"), False,
             "B is 1.095× slower than A (1.079–1.099, 95%)"),
            (entree(0.8, (0.75, 0.9), 0.95, "faster"), False,
             "B is 1.250× faster than A (1.111–1.333, 95%)"),
            (entree(1.002, (0.972, 1.034), 0.95, "within noise"), True,
             "B is within noise of A: 1.002× its CPU time (0.972–1.034, 95%)"),
            (entree(1.3, (1.2, 1.4), 0.9375, "cannot tell: only 5 quiet rounds"), True,
             "\x1b[33mB against A: cannot tell: only 5 quiet rounds, 1.300× (1.200–1.400, 93.8%)"
             "\x1b[0m"),
            (entree(1.095, (1.079, 1.099), 0.95, "slower"), True,
             "\x1b[31mB is 1.095× slower than A (1.079–1.099, 95%)\x1b[0m"),
        ]
        for e, couleur, attendu in cas:
            with self.subTest(attendu):
                self.assertEqual(comparer.ligne_de_verdict(e, couleur), attendu)


if __name__ == "__main__":
    unittest.main()
