#!/usr/bin/env python3
"""The readers of mesures/lecteurs.py on small samples of each tool's output
(tests/donnees/lecteurs), and the exercises' check's entry to the gprof
reader, mesures/parts_gprof.py."""
import os
import subprocess
import sys
import unittest

MESURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures")
sys.path.insert(0, MESURES)
import lecteurs  # noqa: E402

DONNEES = os.path.join(os.environ.get("BANQUE_DONNEES", os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "donnees")), "lecteurs")


def lire(nom):
    with open(os.path.join(DONNEES, nom)) as f:
        return f.read()


class Lecteurs(unittest.TestCase):
    def test_gprof_flat_profile_gives_self_seconds_per_function(self):
        secondes = lecteurs.lire_gprof_plat(lire("gprof_plat.txt"))
        self.assertEqual(secondes["nb_paires_opposees"], 1.00)
        self.assertEqual(secondes["cmp_montant_id"], 0.10)  # a line without call counts
        self.assertEqual(secondes["ajouter_au_rapport"], 0.0)
        self.assertAlmostEqual(sum(secondes.values()), 2.00)

    def test_gprof_call_graph_gives_inclusive_percent(self):
        parts = lecteurs.lire_gprof_graphe(lire("gprof_graphe.txt"))
        self.assertEqual(parts, {"main": 100.0, "nb_paires_opposees": 50.0,
                                 "nb_facons_rendre": 15.0, "ajouter_ligne": 5.0,
                                 "essai::total_par_jour": 2.5})  # the last one in a cycle

    def test_gprof_line_profile_adds_up_the_addresses_of_a_line(self):
        lignes = lecteurs.lire_gprof_lignes(lire("gprof_lignes.txt"))
        self.assertAlmostEqual(lignes[("analyses.cpp", 29)], 0.46)
        self.assertEqual(lignes[("analyses.cpp", 119)], 0.09)
        self.assertEqual(lignes[("rapport.cpp", 14)], 0.22)
        self.assertEqual(len(lignes), 4)

    def test_perf_counts_a_recursive_function_once_per_sample(self):
        echantillons = lecteurs.lire_perf_script(lire("perf_script.txt"))
        self.assertEqual(len(echantillons), 4)
        propre, enfants = lecteurs.parts_perf(echantillons)
        self.assertEqual(propre["nb_facons_rendre"], 50.0)
        self.assertEqual(enfants["nb_facons_rendre"], 50.0)
        self.assertEqual(propre["longueur"], 25.0)
        self.assertEqual(enfants["ajouter_ligne"], 25.0)
        self.assertEqual(enfants["main"], 100.0)
        self.assertNotIn("ajouter_ligne", propre)
        self.assertEqual(echantillons[3][0], ("tcache_init", 0x98a4d, "inlined"))

    def test_perf_without_call_chains_counts_samples_per_function_and_in_the_kernel(self):
        texte = ("    55d0c7a8b1c4 nb_facons_rendre(int, int) (/b/banque)\n"
                 "    55d0c7a8b1c4 nb_facons_rendre(int, int) (/b/banque)\n"
                 "    7f3a12c4d5e6 __memset_avx2_unaligned_erms (/usr/lib/x86_64-linux-gnu/libc.so.6)\n"
                 "    ffffffff81e00000 clear_page_erms ([kernel.kallsyms])\n")
        self.assertEqual(lecteurs.lire_perf_par_fonction(texte),
                         {("banque", "nb_facons_rendre"): 2,
                          ("libc.so.6", "__memset_avx2_unaligned_erms"): 1,
                          ("[kernel.kallsyms]", "clear_page_erms"): 1})
        self.assertEqual(lecteurs.compter_noyau(texte + "\n"), (1, 4))

    def test_callgrind_annotate_gives_inclusive_counts_and_the_total(self):
        couts, total = lecteurs.lire_callgrind_annote(lire("callgrind_annote.txt"))
        self.assertEqual(total, 2000000)
        self.assertEqual(couts["nb_facons_rendre"], 920000)
        self.assertEqual(couts["ajouter_ligne"], 200000)
        self.assertNotIn("msort_with_tmp.part.0", couts)  # only in a recursive cycle

    def test_callgrind_lines_leave_the_calls_out_and_follow_inlined_files(self):
        couts = lecteurs.lire_callgrind_lignes(lire("callgrind.out"))
        self.assertEqual(couts, {("analyses.cpp", 106): 100, ("analyses.cpp", 108): 500,
                                 ("analyses.cpp", 107): 50, ("banque.cpp", 40): 10,
                                 ("banque.cpp", 41): 5, ("rapport.cpp", 14): 400,
                                 ("banque.cpp", 15): 25})

    def test_gcov_counts_lines_with_code_only(self):
        comptes = lecteurs.lire_gcov(lire("gcov.txt"))
        self.assertEqual(comptes[("analyses.cpp", 109)], 449985000)
        self.assertEqual(comptes[("analyses.cpp", 112)], 0)
        self.assertEqual(comptes[("analyses.cpp", 120)], 266723739)
        self.assertNotIn(("analyses.cpp", 111), comptes)
        self.assertNotIn(("analyses.cpp", 1), comptes)

    def test_cachegrind_sums_each_event_over_a_function(self):
        par_fonction = lecteurs.lire_cachegrind(lire("cachegrind.out"))
        recherche = par_fonction["rechercher_par_id"]
        self.assertEqual((recherche["Ir"], recherche["D1mr"], recherche["DLmr"], recherche["Bcm"]),
                         (3000, 100, 10, 30))
        self.assertEqual(par_fonction["trier_par_montant_rapide"]["Bim"], 1)


class PartsGprof(unittest.TestCase):
    def parts(self, *arguments):
        return subprocess.run([sys.executable, os.path.join(MESURES, "parts_gprof.py"), *arguments],
                              capture_output=True, text=True, timeout=30, check=False)

    def test_one_line_per_name_in_order_empty_where_the_profile_lacks_it(self):
        r = self.parts(os.path.join(DONNEES, "gprof_graphe.txt"), "essai::total_par_jour",
                       "nb_paires_opposees", "trier_par_montant", "ajouter_ligne")
        self.assertEqual((r.returncode, r.stdout), (0, "2.5\n50.0\n\n5.0\n"), r.stderr)

    def test_a_profile_that_cannot_be_read_is_named(self):
        r = self.parts(os.path.join(DONNEES, "absent.txt"), "main")
        self.assertEqual(r.returncode, 1)
        self.assertIn("absent.txt", r.stderr)


if __name__ == "__main__":
    unittest.main()
