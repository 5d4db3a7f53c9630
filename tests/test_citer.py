#!/usr/bin/env python3
"""The pages' quotes of the committed run (mesures/citer.py), on a small made-up
tree: a quote that differs from its cell, one whose cell is not there, a
figure, a verdict, a ranking or a tool's clock typed by hand, and the
rewrite that mends the quotes."""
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

# The truth table's grades, beside the shares above: callgrind's error is
# the smallest.
ERREURS = """
| Hot spot | perf self (banque) | perf children (banque) | callgrind inclusive Ir (banque) |
|---|---:|---:|---:|
| *mean absolute error* | 1.7 pts | 1.6 pts | 1.5 pts |
"""

ESSAI = 'echo "essai: 3. CPU time, $tours rounds of the two, interleaved"\n'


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

    def test_a_ranking_stands_only_where_its_cell_says_it(self):
        # Sentences that stood on the pages while their tables said
        # otherwise, copied as they stood.
        self.ecrire("docs/figures/verite.md", TABLE + ERREURS)
        os.makedirs(os.path.join(self.racine, "mesures"))
        self.ecrire("mesures/essai.sh", ESSAI)
        cas = [
            ("perf said closest where callgrind's error is smaller",
             "- **perf on the optimised program comes closest**: a mean error of\n"
             '  [1.7 pts](figures/verite.md "mean absolute error / perf self") self and\n'
             '  [1.6 pts](figures/verite.md "mean absolute error / perf children (banque)")\n'
             "  children ([pts](glossary.md#pts)).",
             [(3, 'a ranking typed by hand: "closest"')]),
            ("essai said to time in wall time",
             "Elapsed time. The `essai` check and the benchmarks\n"
             "(`bench`) time in wall time; the walk-through and the truth table in\n"
             "[CPU time](#cpu-time).",
             [(4, 'a tool\'s clock typed by hand: "time in wall time"')]),
            ("an order said to be the table's",
             "The order is that of the truth table, the largest share first.",
             [(3, 'a ranking typed by hand: "The order is"'), (3, 'a ranking typed by hand: "largest share"')]),
            ("the fresh root's count of tests typed",
             "| `./verifier.sh`, on a fresh Debian 12 machine | 7 min: 119 tests, 6 of them skipped |",
             [(3, 'a count of tests typed by hand: "119 tests"'), (3, 'a count of tests typed by hand: "6 of them"')]),
            ("a comparison with a quoted figure",
             'the pair scan takes more than [14.0% (13.5 … 14.6)](figures/verite.md "nb_paires_opposees / True share")',
             [(3, 'a ranking typed by hand: "more than [quote]"')]),
            ("a ranking broken over two lines", "perf and callgrind rank the recursion\nfirst, far ahead.",
             [(3, 'a ranking typed by hand: "rank the recursion first"'), (4, 'a ranking typed by hand: "far ahead"')]),
            ("a clock quoted from words the tool does not say",
             'essai times your fix in [wall time](../mesures/essai.sh "essai: 3. CPU time").',
             [(3, '"essai: 3. CPU time" does not say "wall time"')]),
            ("a clock quoted from words the tool lacks",
             'essai times your fix in [CPU time](../mesures/essai.sh "essai: 2. CPU time").',
             [(3, 'does not hold "essai: 2. CPU time"')]),
        ]
        for nom, texte, attendus in cas:
            with self.subTest(nom):
                self.ecrire("docs/page.md", "# Page\n\n" + texte + "\n")
                fautes = citer.parcourir(self.racine)
                self.assertEqual(len(fautes), len(attendus), fautes)
                for faute, (ligne, attendu) in zip(fautes, attendus):
                    self.assertTrue(faute.startswith(f"{os.path.join('docs', 'page.md')}:{ligne}:"), faute)
                    self.assertIn(attendu, faute)
        # Prose that ranks no measurement, and rankings that quote or say
        # they rank none.
        self.ecrire("docs/page.md", (
            "# Page\n\n"
            "The first time, a target builds its programs; do step 1 first. The\n"
            "first line of the profile names the best period, and the options come\n"
            "before the first. The smallest 64-bit amount pairs with nothing: r is\n"
            "the largest rank, and the largest coin pays. Read part 4 first.\n\n"
            "The kernel frame nearest user space, and how far above or below it the\n"
            "time lies. Their orders of growth, and the order of growth.\n"
            "The naive count makes n(n − 1)/2 tests, 450 million tests. Profile with\n"
            "more than one tool, and ask whether groups differ more than chance.\n"
            'The clock puts it at [13.8% (13.6 … 14.0)](figures/verite.md "nb_paires_opposees / In-run").\n'
            "The candidate with the largest measured gain <!-- fixed figures -->\n"
            "becomes the next step.\n"
            'essai times your fix in [CPU time](../mesures/essai.sh "essai: 3. CPU time").\n'))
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
