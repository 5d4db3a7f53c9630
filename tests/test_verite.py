#!/usr/bin/env python3
"""The readers of mesures/verite.py on small samples of each tool's output
(tests/donnees/verite), and the shares and lines they must give."""
import math
import os
import random
import statistics
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import mesure  # noqa: E402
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


def experience(hasard, parts, n, bruit=0.03, episode=0.10, etirement=0.25):
    """n synthetic rounds of banque_aligne, one one-out program per share
    and banque_hors_tout, with the noise of a shared machine: every run
    off by a few percent, and one in ten stretched by up to a quarter, as
    a noisy spell stretches memory-bound runs.  The base's phases hold the
    known shares exactly, before the noise."""
    def duree(t):
        facteur = math.exp(hasard.gauss(0, bruit))
        if hasard.random() < episode:
            facteur *= 1 + hasard.uniform(0, etirement)
        return t * facteur

    tours = []
    for _ in range(n):
        base = duree(1.0)
        phases = {verite.PHASES[p]: s * base for p, s in parts.items() if p != "ajout"}
        phases["rapport"] = parts.get("ajout", 0.0) * base + 0.05 * base
        tour = {"aligne": {"cpu": base, "phases": phases},
                "tout": {"cpu": duree(1.0 - sum(parts.values()))}}
        for p, s in parts.items():
            tour[p] = {"cpu": duree(1.0 - s), "phases": {"rapport": 0.05 * base}}
        tours.append(tour)
    return tours


class Statistiques(unittest.TestCase):
    PARTS = {"recursion": 0.52, "paires": 0.17, "ajout": 0.08, "tri": 0.01}

    def test_the_interval_covers_the_known_share_in_nine_experiments_of_ten(self):
        hasard = random.Random(2013)
        couverts, essais = 0, 0
        for _ in range(200):
            parts, _ = verite.parts_par_tour(experience(hasard, self.PARTS, 20), list(self.PARTS))
            for p, vraie in self.PARTS.items():
                bas, haut = mesure.intervalle(parts[p]["hors"], tirages=300,
                                              graine=hasard.randrange(1 << 30))
                couverts += bas <= vraie <= haut
                essais += 1
        self.assertGreaterEqual(couverts / essais, 0.90,
                                f"the 95% interval held the known share in {couverts} of {essais}")

    def test_the_clock_witness_reads_each_phase_and_the_report_less_its_twin(self):
        parts, tout = verite.parts_par_tour(experience(random.Random(1), self.PARTS, 9, bruit=0,
                                                       episode=0), list(self.PARTS))
        for p, vraie in self.PARTS.items():
            self.assertAlmostEqual(statistics.median(parts[p]["horloge"]), vraie, msg=p)
            self.assertAlmostEqual(statistics.median(parts[p]["hors"]), vraie, msg=p)
        self.assertAlmostEqual(statistics.median(tout), sum(self.PARTS.values()))

    def test_a_table_closes_only_when_its_shares_add_up_to_the_whole_gain(self):
        hasard = random.Random(7)
        cas = [  # (shares, gain of all at once, refused because)
            ({"recursion": 0.52, "paires": 0.17, "ajout": 0.08}, 0.77, None),
            ({"recursion": 0.72, "paires": 0.37, "ajout": 0.10}, 0.95, "more than the whole"),
            ({"recursion": 0.52, "paires": 0.17, "ajout": 0.08}, 0.60, "at once saves"),
        ]
        for parts, gain, raison in cas:
            series = [[s + hasard.gauss(0, 0.003) for _ in range(30)] for s in parts.values()]
            tout = [gain + hasard.gauss(0, 0.003) for _ in range(30)]
            refus = verite.fermeture(series, tout)[4]
            if raison is None:
                self.assertIsNone(refus, f"shares {parts} against {gain}")
            else:
                self.assertIsNotNone(refus, f"shares {parts} against {gain} were accepted")
                self.assertIn(raison, refus)

    def test_a_spell_is_told_by_the_memory_witness_or_both(self):
        def tour(memoire, registres):
            return {"memoire": [{"cpu": m} for m in memoire], "registres": {"cpu": registres}}
        calme = [tour([0.050, 0.051], 0.100) for _ in range(8)]
        cas = [(tour([0.050, 0.062], 0.100), True),   # memory stretched, registers not
               (tour([0.051, 0.050], 0.101), False),  # both within their spread
               (tour([0.050, 0.050], 0.110), True)]   # the machine itself slower
        for t, attendu in cas:
            self.assertEqual(verite.episodes(calme + [t])[-1], attendu, t)
        self.assertFalse(any(verite.episodes(calme)))

    def test_every_timed_run_is_held_on_the_one_measuring_core(self):
        # Cores of a shared machine differ; a run that lands on either at
        # random turns that difference into noise.
        with tempfile.TemporaryDirectory() as dossier:
            chemin = os.path.join(dossier, "statut")
            for _ in range(3):
                with open(chemin, "w") as sortie:
                    mesure.executer_chronometre(["cat", "/proc/self/status"], dossier, sortie)
                with open(chemin) as f:
                    permis = [ligne.split()[1] for ligne in f if ligne.startswith("Cpus_allowed_list")]
                self.assertEqual(permis, [str(mesure.COEUR_DE_MESURE)])

    def test_planned_rounds_grow_with_the_spread_and_the_precision(self):
        etroit = [0.50 + 0.005 * ((k * 7) % 5 - 2) for k in range(9)]
        large = [0.50 + 0.05 * ((k * 7) % 5 - 2) for k in range(9)]
        self.assertLess(mesure.tours_prevus(etroit, 0.01), mesure.tours_prevus(large, 0.01))
        self.assertLess(mesure.tours_prevus(large, 0.02), mesure.tours_prevus(large, 0.01))
        self.assertEqual(mesure.tours_prevus([0.5] * 9, 0.01), 5)

    def test_layout_builds_that_differ_are_told_from_noise(self):
        hasard = random.Random(11)
        pareils = {k: [1.0 + hasard.gauss(0, 0.01) for _ in range(4)] for k in range(8)}
        differents = {k: [1.0 + 0.03 * (k % 3) + hasard.gauss(0, 0.005) for _ in range(4)]
                      for k in range(8)}
        self.assertGreater(verite.effet_disposition(pareils, permutations=500)["p"], 0.05)
        self.assertLess(verite.effet_disposition(differents, permutations=500)["p"], 0.05)


if __name__ == "__main__":
    unittest.main()
