#!/usr/bin/env python3
"""The staleness check of the committed figures (tests/figures_a_jour.py),
on a small git repository made for the test: a figure stays valid until a
file its target reads changes, committed or not, and a row that names a
tree never committed is refused; the fresh root's figures follow the tests
and the README's commands too."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import figures_a_jour  # noqa: E402


README = """# banque

Build it:

<!-- run command -->

    cmake -S . -B build && ./build/banque

Test it:

<!-- test command -->

    ./verifier.sh
"""
TUTORIEL = """# Tutorial

Run it, it takes [2 min](figures/tutorial.tsv "a user other than root / minutes"):

<!-- tutorial: needs perf -->
```sh
./build/banque
```
"""


class Fraicheur(unittest.TestCase):
    def depot(self):
        """A fresh repository with one commit, self.commit."""
        self.dossier = tempfile.TemporaryDirectory()
        self.addCleanup(self.dossier.cleanup)
        self.racine = self.dossier.name
        for chemin in ("src/banque.cpp", "bench/bench.cpp", "mesures/verite.py", "docs/page.md",
                       "CMakeLists.txt", "mesures/documenter.sh", "tests/test_citer.py"):
            self.ecrire(chemin, "v1\n")
        self.ecrire("README.md", README)
        self.ecrire("docs/tutorial.md", TUTORIEL)
        self.git("init", "-q")
        self.git("add", ".")
        self.git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "one")
        self.commit = self.git("rev-parse", "--short", "HEAD").stdout.strip()

    def git(self, *arguments):
        return subprocess.run(["git", "-C", self.racine, *arguments], capture_output=True, text=True,
                              check=True)

    def ecrire(self, chemin, texte):
        os.makedirs(os.path.dirname(os.path.join(self.racine, chemin)) or self.racine, exist_ok=True)
        with open(os.path.join(self.racine, chemin), "w", encoding="utf-8") as f:
            f.write(texte)

    def runs(self, *rangees):
        self.ecrire("docs/figures/runs.tsv", "target\tseconds\tcommit\n" +
                    "".join(f"{c}\t1\t{commit}\n" for c, commit in rangees))

    def test_a_figure_is_stale_once_what_its_target_reads_changes(self):
        cas = [
            ("nothing changed", "truth", None, None, []),
            ("a page changed", "truth", "docs/page.md", None, []),
            ("another target's input changed", "truth", "bench/bench.cpp", None, []),
            ("its script changed, not committed", "truth", "mesures/verite.py", None, ["truth"]),
            ("the program changed, committed", "bench", "src/banque.cpp", "commit", ["bench"]),
            ("a tree never committed", "truth", None, "+changes", ["truth"]),
            ("a target the check does not know", "nouvelle", None, None, ["nouvelle"]),
        ]
        for nom, cible, change, mode, attendu in cas:
            with self.subTest(nom):
                self.depot()
                commit = self.commit + ("+changes" if mode == "+changes" else "")
                self.runs((cible, commit))
                if change:
                    self.ecrire(change, "v2\n")
                if mode == "commit":
                    self.git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "two")
                fautes = figures_a_jour.fautes(self.racine)
                self.assertEqual([f.split(":")[0] for f in fautes], attendu, fautes)
                if change and attendu:
                    self.assertIn(change, fautes[0])

    def test_the_fresh_root_figures_follow_the_tests_and_the_readme_commands(self):
        cas = [
            ("nothing changed", None, None, []),
            ("a test changed, not committed", "tests/test_citer.py", "v2\n", ["./verifier.sh"]),
            ("the program changed", "src/banque.cpp", "v2\n", ["run command", "./verifier.sh"]),
            ("a page that no test runs", "docs/page.md", "v2\n", []),
            ("the README's prose", "README.md", README.replace("Build it", "Build banque"), []),
            ("the README's test command", "README.md", README.replace("./verifier.sh", "./verifier.sh --ci"),
             ["./verifier.sh"]),
            ("a quote of the tutorial rewritten", "docs/tutorial.md", TUTORIEL.replace("[2 min]", "[3 min]"),
             []),
            ("a command of the tutorial", "docs/tutorial.md", TUTORIEL.replace("./build/banque", "./build/b"),
             ["./verifier.sh"]),
            ("a mark of the tutorial", "docs/tutorial.md", TUTORIEL.replace("<!-- tutorial: needs perf -->\n", ""),
             ["./verifier.sh"]),
        ]
        for nom, change, texte, attendu in cas:
            with self.subTest(nom):
                self.depot()
                self.runs()
                self.ecrire("docs/figures/racine-neuve.tsv",
                            "command\tminutes\ttests\tcommit\n"
                            f"run command\t0 min\t\t{self.commit}\n./verifier.sh\t7 min\t119\t{self.commit}\n")
                if change:
                    self.ecrire(change, texte)
                fautes = figures_a_jour.fautes(self.racine)
                self.assertEqual([f.split(":")[0] for f in fautes],
                                 [f"racine-neuve.tsv, {c}" for c in attendu], fautes)
                if attendu:
                    self.assertIn("README.md's test command" if change == "README.md" else change, fautes[-1])

    def test_the_tutorials_time_follows_its_commands_not_its_quotes(self):
        cas = [
            ("nothing changed", None, None, []),
            ("its own quote rewritten", "docs/tutorial.md", TUTORIEL.replace("[2 min]", "[3 min]"), []),
            ("a command", "docs/tutorial.md", TUTORIEL.replace("./build/banque", "./build/b"),
             ["docs/tutorial.md's commands"]),
            ("the program", "src/banque.cpp", "v2\n", ["src/banque.cpp"]),
            ("a test it does not run", "tests/test_citer.py", "v2\n", []),
        ]
        for nom, change, texte, attendu in cas:
            with self.subTest(nom):
                self.depot()
                self.runs()
                self.ecrire("docs/figures/tutorial.tsv",
                            f"run\tminutes\tcommit\na user other than root\t2 min\t{self.commit}\n")
                if change:
                    self.ecrire(change, texte)
                fautes = figures_a_jour.fautes(self.racine)
                self.assertEqual(len(fautes), len(attendu), fautes)
                for faute, quoi in zip(fautes, attendu):
                    self.assertTrue(faute.startswith("tutorial.tsv, a user other than root:"), faute)
                    self.assertIn(quoi, faute)

    def test_the_run_that_makes_a_table_does_not_judge_that_one(self):
        self.depot()
        self.runs(("truth", self.commit))
        self.ecrire("docs/figures/racine-neuve.tsv",
                    f"command\tminutes\tcommit\n./verifier.sh\t7 min\t{self.commit}\n")
        self.ecrire("tests/test_citer.py", "v2\n")
        self.ecrire("mesures/verite.py", "v2\n")
        fautes = figures_a_jour.fautes(self.racine, en_cours="racine-neuve.tsv")
        self.assertEqual([f.split(":")[0] for f in fautes], ["truth"], fautes)

    def test_a_commit_outside_the_history_cannot_be_judged(self):
        self.depot()
        self.runs(("truth", "0123456"))
        with self.assertRaises(LookupError):
            figures_a_jour.fautes(self.racine)


if __name__ == "__main__":
    unittest.main()
