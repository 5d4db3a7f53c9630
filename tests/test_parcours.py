#!/usr/bin/env python3
"""What the walk-through (mesures/parcours.py) decides from its measures, on
made-up runs and rankings: which steps are within noise, which order
mismatches fail the run, the price of a page fault, and its schedule and
axis."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import parcours  # noqa: E402


def autour(centre, ecart, n):
    """n values spread evenly over centre +- ecart (a fraction of it)."""
    return [centre * (1 + ecart * (2 * i / (n - 1) - 1)) for i in range(n)]


def runs(cpus, fautes):
    return [{"cpu": c, "fautes": fautes, "mur": c} for c in cpus]


class Changement(unittest.TestCase):
    CAS = [
        # Seven wide runs of 5-ms programs: 6.6 ms then 8.8 ms is noise.
        ("medians apart, runs that overlap", autour(6.6e-3, 0.5, 7), autour(8.8e-3, 0.5, 7),
         parcours.BRUIT),
        ("one program against itself", autour(5e-3, 0.1, 300), autour(5e-3, 0.1, 300), parcours.BRUIT),
        ("half the time, tight runs", autour(10e-3, 0.05, 200), autour(5e-3, 0.05, 200),
         parcours.PLUS_RAPIDE),
        # 22.7 ms then 24.6 ms, in runs tight enough to tell.
        ("a step that is slower", autour(22.7e-3, 0.02, 200), autour(24.6e-3, 0.02, 200),
         parcours.PLUS_LENT),
    ]

    def test_verdict_and_what_the_table_prints(self):
        for nom, avant, apres, attendu in self.CAS:
            with self.subTest(nom):
                c = parcours.changement(avant, apres)
                self.assertEqual(c[0], attendu, f"{nom}: interval {c[2]}")
                texte = parcours.texte_changement(c)
                depuis = parcours.texte_depuis(parcours.changement(avant, apres), 14, c)
                if attendu == parcours.BRUIT:
                    self.assertTrue(texte.startswith("within noise"), texte)
                    self.assertNotIn("×", texte + depuis)
                    self.assertEqual(depuis, "≈ step 13's")
                elif attendu == parcours.PLUS_LENT:
                    self.assertIn("slower", texte)
                    self.assertIn("1.08×", texte)
                else:
                    self.assertTrue(texte.startswith("2.00× faster"), texte)


class Ordre(unittest.TestCase):
    RANG = [(0.40, "format"), (0.35, "bloc"), (0.20, "statique"), (0.01, "ecriture")]
    CAS = [
        ("first of the ranking", "format", True, parcours.ACCORD),
        ("within the tie", "bloc", True, parcours.EGAL),
        ("past the tie, in the model", "statique", True, parcours.DESACCORD),
        ("first by instructions", "format", False, parcours.ACCORD),
        ("not first by instructions", "bloc", False, parcours.FAUTE),
    ]

    def test_only_an_order_of_instructions_can_fail_the_run(self):
        for nom, point, modele, attendu in self.CAS:
            with self.subTest(nom):
                self.assertEqual(parcours.juger_rang(point, self.RANG, modele), attendu)


class PrixFaute(unittest.TestCase):
    def test_the_program_says_how_many_fresh_pages(self):
        self.assertEqual(parcours.lire_pages_neuves("Pages neuves : 20000\n"), 20000)
        for texte in ("", "Pages neuves : \n", "20000\n"):
            with self.subTest(texte=texte), self.assertRaises(ValueError):
                parcours.lire_pages_neuves(texte)

    def test_price_is_the_extra_time_over_the_extra_faults(self):
        # 20 000 faults at 1.5 us each over a run of 1 ms.
        neuves = runs(autour(31e-3, 0.03, 60), 20077)
        aucune = runs(autour(1e-3, 0.03, 60), 78)
        prix = parcours.prix_faute_de(neuves, aucune, 19999)
        self.assertAlmostEqual(prix["prix"], 1.5, places=2)
        bas, haut = prix["intervalle"]
        self.assertTrue(1.4 < bas < 1.5 < haut < 1.6, prix["intervalle"])

    def test_no_price_from_faults_that_are_not_one_a_page_nor_from_noise(self):
        cas = [
            # Huge pages: 40 faults for 20 000 pages.
            ("not one fault a page", runs(autour(5e-3, 0.03, 30), 117), runs(autour(1e-3, 0.03, 30), 77)),
            ("noise", runs(autour(1e-3, 0.3, 30), 20077), runs(autour(1e-3, 0.3, 30), 78)),
        ]
        for message, neuves, aucune in cas:
            with self.subTest(message), self.assertRaisesRegex(ValueError, message):
                parcours.prix_faute_de(neuves, aucune, 19999)


class Objectifs(unittest.TestCase):
    def test_a_target_is_judged_by_the_whole_interval(self):
        cas = [
            ("whole interval under", (1.10, 1.14), "yes"),
            ("upper end on the target", (1.10, 1.15), "yes"),
            ("whole interval over", (1.16, 1.20), "**no**"),
            # A ratio a few hundredths from its target, over too few rounds.
            ("interval across the target", (1.12, 1.19), "within noise"),
        ]
        for nom, intervalle, attendu in cas:
            with self.subTest(nom):
                self.assertEqual(parcours.objectif_atteint(intervalle, 1.15), attendu)

    def test_a_ratio_is_taken_within_each_round(self):
        # The machine slows by up to half from round to round, and both
        # programs with it: the ratio of each round is 1.2 all the same.
        derive = autour(1.25, 0.2, 101)
        mesures = {"rapide": runs([2.4e-3 * f for f in derive], 31),
                   "plancher": runs([2e-3 * f for f in derive], 31)}
        rapport, (bas, haut) = parcours.rapport_median(mesures, "rapide", "plancher")
        self.assertAlmostEqual(rapport, 1.2, places=6)
        self.assertLess(haut - bas, 1e-6, "the ratio is not taken within each round")


class CalendrierEtAxe(unittest.TestCase):
    def test_each_program_runs_as_planned_spread_over_the_rounds(self):
        import random
        tours = {"lent": 3, "moyen": 40, "rapide": 300}
        rondes = parcours.calendrier(tours, random.Random(1))
        self.assertEqual(len(rondes), 300)
        for p, n in tours.items():
            self.assertEqual(sum(r.count(p) for r in rondes), n, p)
            # As many runs in each half of the rounds, within one.
            premiere = sum(r.count(p) for r in rondes[:150])
            self.assertLessEqual(abs(2 * premiere - n), 1, p)

    def test_the_log_axis_holds_every_value(self):
        for bas, haut in ((2.3, 1234.0), (0.9, 1.1), (5.0, 5.0), (1.0, 1000.0), (0.0042, 0.31)):
            with self.subTest(bas=bas, haut=haut):
                marques = parcours.graduations_log(bas, haut)
                self.assertLessEqual(marques[0], bas)
                self.assertGreaterEqual(marques[-1], haut)
                self.assertEqual(marques, sorted(marques))


if __name__ == "__main__":
    unittest.main()
