#!/usr/bin/env python3
"""The readers of outils/verite.py on small samples of each tool's output
(tests/donnees/verite), and the shares and lines they must give."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "outils"))
import verite  # noqa: E402

DONNEES = os.path.join(os.environ.get("BANQUE_DONNEES", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "donnees")), "verite")


def lire(nom):
    with open(os.path.join(DONNEES, nom)) as f:
        return f.read()


class Lecteurs(unittest.TestCase):
    def test_gprof_flat_profile_gives_self_seconds_per_function(self):
        secondes = verite.lire_gprof_plat(lire("gprof_plat.txt"))
        self.assertEqual(secondes["nb_paires_opposees"], 1.00)
        self.assertEqual(secondes["cmp_montant_id"], 0.10)  # a line without call counts
        self.assertEqual(secondes["ajouter_au_rapport"], 0.0)
        self.assertAlmostEqual(sum(secondes.values()), 2.00)

    def test_gprof_call_graph_gives_inclusive_percent(self):
        parts = verite.lire_gprof_graphe(lire("gprof_graphe.txt"))
        self.assertEqual(parts, {"main": 100.0, "nb_paires_opposees": 50.0,
                                 "nb_facons_rendre": 15.0, "ajouter_ligne": 5.0})

    def test_gprof_line_profile_adds_up_the_addresses_of_a_line(self):
        lignes = verite.lire_gprof_lignes(lire("gprof_lignes.txt"))
        self.assertAlmostEqual(lignes[("analyses.cpp", 29)], 0.46)
        self.assertEqual(lignes[("analyses.cpp", 119)], 0.09)
        self.assertEqual(lignes[("rapport.cpp", 14)], 0.22)
        self.assertEqual(len(lignes), 4)

    def test_perf_counts_a_recursive_function_once_per_sample(self):
        echantillons = verite.lire_perf_script(lire("perf_script.txt"))
        self.assertEqual(len(echantillons), 4)
        propre, enfants = verite.parts_perf(echantillons)
        self.assertEqual(propre["nb_facons_rendre"], 50.0)
        self.assertEqual(enfants["nb_facons_rendre"], 50.0)
        self.assertEqual(propre["longueur"], 25.0)
        self.assertEqual(enfants["ajouter_ligne"], 25.0)
        self.assertEqual(enfants["main"], 100.0)
        self.assertNotIn("ajouter_ligne", propre)
        self.assertEqual(echantillons[3][0], ("tcache_init", 0x98a4d, "inlined"))

    def test_callgrind_annotate_gives_inclusive_counts_and_the_total(self):
        couts, total = verite.lire_callgrind_annote(lire("callgrind_annote.txt"))
        self.assertEqual(total, 2000000)
        self.assertEqual(couts["nb_facons_rendre"], 920000)
        self.assertEqual(couts["ajouter_ligne"], 200000)
        self.assertNotIn("msort_with_tmp.part.0", couts)  # only in a recursive cycle

    def test_callgrind_lines_leave_the_calls_out_and_follow_inlined_files(self):
        couts = verite.lire_callgrind_lignes(lire("callgrind.out"))
        self.assertEqual(couts, {("analyses.cpp", 106): 100, ("analyses.cpp", 108): 500,
                                 ("analyses.cpp", 107): 50, ("banque.cpp", 40): 10,
                                 ("banque.cpp", 41): 5, ("rapport.cpp", 14): 400,
                                 ("banque.cpp", 15): 25})

    def test_gcov_counts_lines_with_code_only(self):
        comptes = verite.lire_gcov(lire("gcov.txt"))
        self.assertEqual(comptes[("analyses.cpp", 109)], 449985000)
        self.assertEqual(comptes[("analyses.cpp", 112)], 0)
        self.assertEqual(comptes[("analyses.cpp", 120)], 266723739)
        self.assertNotIn(("analyses.cpp", 111), comptes)
        self.assertNotIn(("analyses.cpp", 1), comptes)

    def test_cachegrind_sums_each_event_over_a_function(self):
        par_fonction = verite.lire_cachegrind(lire("cachegrind.out"))
        recherche = par_fonction["rechercher_par_id"]
        self.assertEqual((recherche["Ir"], recherche["D1mr"], recherche["DLmr"], recherche["Bcm"]),
                         (3000, 100, 10, 30))
        self.assertEqual(par_fonction["trier_par_montant_rapide"]["Bim"], 1)


class Table(unittest.TestCase):
    def test_each_hot_spot_adds_up_its_functions(self):
        estim = verite.estimations((
            {"ajouter_ligne": 0.0, "longueur": 9.0, "cmp_montant_id": 1.0, "trier_par_montant": 0.5},
            {"ajouter_ligne": 9.5, "longueur": 9.0, "trier_par_montant": 1.5},
            None, None, {"nb_facons_rendre": 46.0}, None))
        self.assertEqual(estim["ajout"]["gprof_propre"], 9.0)
        self.assertEqual(estim["ajout"]["gprof_inclusif"], 9.5)
        self.assertEqual(estim["tri"]["gprof_propre"], 1.5)
        self.assertEqual(estim["recursion"]["callgrind"], 46.0)
        self.assertIsNone(estim["recursion"]["perf_propre"])

    def test_order_agreement_counts_only_pairs_the_truth_tells_apart(self):
        verite_ = {"a": 0.50, "b": 0.30, "c": 0.29}
        intervalles = {"a": (0.48, 0.52), "b": (0.28, 0.32), "c": (0.27, 0.31)}
        self.assertEqual(verite.accord(verite_, intervalles, {"a": 40, "b": 10, "c": 20}), (2, 2))
        self.assertEqual(verite.accord(verite_, intervalles, {"a": 5, "b": 10, "c": 20}), (0, 2))

    def test_the_share_is_the_median_paired_gain_and_the_interval_holds_it(self):
        # (base wall, base CPU, wall, CPU): the base slows down by half in the
        # fourth pair, and so does the program run beside it.
        paires = [(9, 1.00, 9, 0.50), (9, 1.02, 9, 0.52), (9, 0.98, 9, 0.48), (9, 1.50, 9, 0.75),
                  (9, 1.01, 9, 0.49), (9, 1.00, 9, 0.51), (9, 0.99, 9, 0.50)]
        gains = verite.ecarts(paires)
        self.assertAlmostEqual(gains[3], 0.5)
        self.assertAlmostEqual(verite.part_vraie(gains), 0.5)
        bas, haut = verite.intervalle(gains)
        self.assertLessEqual(bas, 0.5)
        self.assertGreaterEqual(haut, 0.5)
        self.assertLess(haut - bas, 0.03)
        self.assertEqual(verite.ecarts(paires, cpu=False), [0.0] * 7)

if __name__ == "__main__":
    unittest.main()
