#!/usr/bin/env python3
"""The results file (mesures/resultats.py): rounds written and read back as
they were, what the file says of each run for its reader, and files it
cannot read refused by name."""
import gzip
import json
import math
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import resultats  # noqa: E402


def course(cpu, coeur=3, **autres):
    return dict({"cpu": cpu, "mur": cpu * 1.1, "fautes": 100, "fautes_majeures": 0,
                 "memoire": 1 << 20, "coeur": coeur}, **autres)


def tours_exemple():
    """Two rounds of A and B between memory witnesses, A clocked; the
    witness after B in the second round slow, so B's run is set aside."""
    phases = {"phases": {"preparer": 0.01, "melanger": 0.02}, "lecture": 2e-8}
    premier = [("memoire", course(0.02)), ("A", course(0.05, **phases)),
               ("memoire", course(0.02)), ("B", course(0.06)), ("memoire", course(0.0201))]
    second = [("memoire", course(0.02, 5)), ("B", course(0.061, 5)), ("memoire", course(0.2, 5)),
              ("A", course(0.051, 5, **phases)), ("memoire", course(0.02, 5))]
    for numero, t in enumerate((premier, second), 1):
        for cle, r in t:
            if cle != "memoire":
                r["executable"] = cle.lower()
                r["tour"] = numero
    return [premier, second]


class Fichier(unittest.TestCase):
    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="test-resultats-")
        self.addCleanup(shutil.rmtree, self.dossier)
        self.chemin = os.path.join(self.dossier, "runs.json")
        self.programmes = {"A": {"command": ["./a"], "clocked": True},
                           "B": {"command": ["./b", "x y"], "clocked": False}}
        self.mesures = {"gprof": {("main", "nb_facons_rendre"): (0.5, 0.25)},
                        "rapport": b"\x00\xe9t\xe9\n", "noms": {"tri", "paires"},
                        "ensembles": {frozenset({"ajout", "tri"}): [1, (2, 3)]},
                        "vide": float("nan"), "texte": "d\u00e9j\u00e0"}
        resultats.ecrire(self.chemin, tours_exemple(), self.programmes, {"tool": "essai", "n": 2},
                         mesures=self.mesures)

    def contenu(self):
        with open(self.chemin, encoding="utf-8") as f:
            return json.load(f)

    def test_rounds_come_back_as_they_were_written(self):
        tours, programmes, reglages = resultats.lire(self.chemin)
        self.assertEqual(tours, tours_exemple())
        self.assertEqual(programmes["B"], dict(self.programmes["B"], key="B"))
        self.assertEqual(reglages, {"tool": "essai", "n": 2})

    def test_what_else_was_measured_comes_back_with_its_types(self):
        mesures = resultats.lire(self.chemin, avec_mesures=True)[3]
        self.assertTrue(math.isnan(mesures.pop("vide")), "NaN did not come back")
        self.assertEqual(mesures, {k: v for k, v in self.mesures.items() if k != "vide"})
        self.assertIsInstance(mesures["gprof"][("main", "nb_facons_rendre")], tuple)

    def test_runs_kept_apart_come_back_by_program_and_compressed(self):
        runs = {"./a": [course(0.05, tour=0), course(0.051, tour=1)], "./b": [course(0.06)]}
        chemin = os.path.join(self.dossier, "runs.json.gz")
        resultats.ecrire_runs(chemin, runs, {"./a": {"command": ["./a"]}}, {"tool": "x"},
                              mesures={"ordre": ("a", "b")})
        with gzip.open(chemin, "rt", encoding="utf-8") as f:
            self.assertEqual(json.load(f)["programs"][0]["runs"][1]["cpu_s"], 0.051)
        lus, programmes, reglages, mesures = resultats.lire_runs(chemin, avec_mesures=True)
        self.assertEqual((lus, programmes["./a"]["command"], reglages, mesures),
                         (runs, ["./a"], {"tool": "x"}, {"ordre": ("a", "b")}))

    def test_each_run_says_its_place_its_witnesses_and_why_it_was_set_aside(self):
        par_cle = {p["key"]: p["runs"] for p in self.contenu()["programs"]}
        self.assertEqual(list(par_cle), ["memoire", "A", "B"])
        b = par_cle["B"]
        self.assertEqual([(r["round"], r["position"], r["quiet"]) for r in b],
                         [(1, 3, True), (2, 1, False)])
        self.assertEqual(b[1]["set_aside_because"], "the witness after ran slow")
        self.assertEqual((b[1]["witness_before_cpu_s"], b[1]["witness_after_cpu_s"]), (0.02, 0.2))
        self.assertEqual(par_cle["A"][0]["phases_s"], {"preparer": 0.01, "melanger": 0.02})
        self.assertEqual(b[0]["core"], 3)
        metadonnees = self.contenu()["metadata"]
        self.assertGreaterEqual(metadonnees["machine"]["cores"], 1)
        self.assertIn("commit", metadonnees)

    def test_files_it_cannot_read_are_refused_by_name(self):
        def sans_run_de_tete(c):
            c["programs"][0]["runs"].pop(0)

        def sans_tour(c):
            for p in c["programs"]:
                p["runs"] = [r for r in p["runs"] if r["round"] != 1]

        cas = [("not JSON", lambda c: None, "{", "is not JSON"),
               ("another schema", lambda c: c.update(schema="pyperf"), None,
                "is not a results file"),
               ("a later version", lambda c: c.update(version=2), None,
                "of version 2; this code reads version 1"),
               ("a run without its round", lambda c: c["programs"][1]["runs"][0].pop("round"),
                None, "lacks 'round'"),
               ("a round with a hole", sans_run_de_tete, None,
                "round 1 lacks the run at position 0"),
               ("a missing round", sans_tour, None, "rounds are missing"),
               ("another tool's runs", lambda c: None, None, "holds the runs of essai, not truth's")]
        for nom, casser, texte, attendu in cas:
            with self.subTest(nom):
                contenu = self.contenu()
                casser(contenu)
                chemin = os.path.join(self.dossier, "casse.json")
                with open(chemin, "w", encoding="utf-8") as f:
                    f.write(texte if texte is not None else json.dumps(contenu))
                with self.assertRaises(resultats.Illisible) as e:
                    resultats.lire(chemin, outil="truth" if "tool" in nom else None)
                self.assertIn(attendu, str(e.exception))
                self.assertIn(chemin, str(e.exception))


if __name__ == "__main__":
    unittest.main()
