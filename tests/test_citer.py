#!/usr/bin/env python3
"""The pages' quotes of the committed run (mesures/citer.py), on a small made-up
tree: a quote that differs from its cell, one whose cell is not there, a
figure or a verdict typed by hand, and the rewrite that mends the quotes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import citer  # noqa: E402

TABLE = """# Truth

| Hot spot | True share: one out (95% interval) | In-run clock (95% interval) | In wall time |
|---|---:|---:|---:|
| `nb_facons_rendre` | **52.1%** (51.6 … 52.2) | 51.9% (51.7 … 52.0) | 52.0% |
| `nb_paires_opposees` | **14.0%** (13.5 … 14.6) | 13.8% (13.6 … 14.0) | 13.9% |

| Line | Source |
|---:|---|
| 119 | `if (somme == 0) {` |

| Line | Source |
|---:|---|
| 119 | `return 1;` |
| 120 | `return 1;` |

| Line | Source |
|---:|---|
| 120 | `return 1;` |
"""

RUNS = "target\tseconds\tcommit\ntruth\t328\tabc1234\n"


class Pages(unittest.TestCase):
    def setUp(self):
        self.dossier = tempfile.TemporaryDirectory()
        self.racine = self.dossier.name
        os.makedirs(os.path.join(self.racine, "docs", "figures"))
        self.ecrire("docs/figures/verite.md", TABLE)
        self.ecrire("docs/figures/runs.tsv", RUNS)
        self.ecrire("README.md", "# banque\n\nSee [the truth](docs/figures/verite.md).\n")

    def tearDown(self):
        self.dossier.cleanup()

    def ecrire(self, nom, texte):
        with open(os.path.join(self.racine, nom), "w", encoding="utf-8") as f:
            f.write(texte)

    def lire(self, nom):
        with open(os.path.join(self.racine, nom), encoding="utf-8") as f:
            return f.read()

    def test_quotes_that_agree_and_figures_that_are_no_measurement_pass(self):
        self.ecrire("docs/page.md", (
            'The recursion: [52.1% (51.6 … 52.2)](figures/verite.md "nb_facons_rendre / True share").\n'
            'The truth took [328](figures/runs.tsv "truth / seconds") s, each share to a 95%\n'
            "interval of ±1 point; 30000 × 29999 / 2 pairs.\n"
            "The target is at most 0.5× the reference's. <!-- fixed figures -->\n"
            'Line [return 1;](figures/verite.md "120 / Source"), the same in two tables.\n'
            "```\n  57.71%  nb_facons_rendre\n```\n"
            "The profile `12.5%` in code.\n"))
        self.assertEqual(citer.parcourir(self.racine), [])

    def test_every_fault_is_named_with_its_page_and_line(self):
        cas = [
            ("a quote that differs from its cell",
             '[56.8% (50.1 … 58.4)](figures/verite.md "nb_facons_rendre / True share")',
             'where figures/verite.md says "52.1% (51.6 … 52.2)"'),
            ("a row the table lacks", '[3%](figures/verite.md "trier_par_montant / True share")',
             'no table has a row "trier_par_montant"'),
            ("a column that names two", '[3%](figures/verite.md "nb_facons_rendre / In")',
             'with one column "In"'),
            ("a row two tables give otherwise", '[119](figures/verite.md "119 / Source")',
             'several tables have a row "119"'),
            ("a key without a column", '[3%](figures/verite.md "nb_facons_rendre")',
             "is not \"row / column\""),
            ("a range typed by hand", "gprof gives it 12–18% of the run", '"12–18%"'),
            ("a decimal ratio typed by hand", "1.11× the floor", '"1.11×"'),
            ("a duration range", "takes 10 to 15 minutes", '"10 to 15 minutes"'),
            ("a percentage typed by hand", "the recursion holds 46% of it", '"46%"'),
        ]
        for nom, ligne, attendu in cas:
            with self.subTest(nom):
                self.ecrire("docs/page.md", "# Page\n\n" + ligne + "\n")
                fautes = citer.parcourir(self.racine)
                self.assertEqual(len(fautes), 1, fautes)
                self.assertTrue(fautes[0].startswith(os.path.join("docs", "page.md") + ":3:"), fautes)
                self.assertIn(attendu, fautes[0])

    def test_a_verdict_stands_only_where_its_cell_says_it(self):
        # Sentences that stood on the pages while their tables said otherwise.
        cas = [
            ("Amdahl held closely", "It held closely where the replaced code and the rest run alike: "
                                    "steps 2 and 5.", '"held closely"'),
            ("a gain told as halving", '[1.94× (1.68–2.89)](figures/verite.md "nb_facons_rendre / In wall") '
                                       "— the recursion first more than halves the time.",
             '"more than halves"'),
            ("a run called noisy", "That run is marked noisy (its heading says why).", '"marked noisy"'),
            ("stacks all under main", "`main` comes first with no self time: everything runs under them.",
             '"everything runs under"'),
            ("a gain said to fit Amdahl's bound", "the gain is about what Amdahl's law allowed.",
             "\"Amdahl's law allowed\""),
            ("a speed-up typed beside its cell", "`banque_rapide` is faster than a hand-tuned C run.",
             '"faster than"'),
            ("within noise by hand", "The last step was within noise.", '"was within noise"'),
        ]
        for nom, ligne, attendu in cas:
            with self.subTest(nom):
                self.ecrire("docs/page.md", "# Page\n\n" + ligne + "\n")
                fautes = [f for f in citer.parcourir(self.racine) if "verdict" in f]
                self.assertEqual(len(fautes), 1, fautes)
                self.assertIn(attendu, fautes[0])
        self.ecrire("docs/page.md", (
            "# Page\n\n"
            'The clock gives [51.9% (51.7 … 52.0)](figures/verite.md "nb_facons_rendre / In-run").\n'
            "A step whose interval holds 1 is within noise of the one before; a\n"
            "[noisy spell](glossary.md#noisy-spell) moves both runs of a round.\n"
            "perf is faster than callgrind to run. <!-- fixed figures -->\n"))
        self.assertEqual(citer.parcourir(self.racine), [])

    def test_writing_mends_every_quote_from_its_cell_and_nothing_else(self):
        self.ecrire("docs/page.md", (
            "# Page\n\n"
            '| Tool | Pick |\n|---|---|\n'
            '| truth | [old](figures/verite.md "nb_paires_opposees / In-run") |\n'
            'Took [1](figures/runs.tsv "truth / sec") s; see [the table](figures/verite.md).'))
        citer.parcourir(self.racine, ecrire=True)
        self.assertEqual(self.lire("docs/page.md"), (
            "# Page\n\n"
            '| Tool | Pick |\n|---|---|\n'
            '| truth | [13.8% (13.6 … 14.0)](figures/verite.md "nb_paires_opposees / In-run") |\n'
            'Took [328](figures/runs.tsv "truth / sec") s; see [the table](figures/verite.md).'))
        self.assertEqual(citer.parcourir(self.racine), [])


class PagesDuProjet(unittest.TestCase):
    def test_the_project_pages_quote_the_committed_run(self):
        racine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
        fautes = citer.parcourir(racine)
        self.assertEqual(fautes, [], "\n" + "\n".join(fautes))


if __name__ == "__main__":
    unittest.main()
