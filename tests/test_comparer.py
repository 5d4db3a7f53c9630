#!/usr/bin/env python3
"""comparer as a user runs it, on programs no one here wrote (gzip) and on a
small C program with its phases marked (tests/donnees/phases_demo.c), built
twice, the second with one function doing 30% more work: what it tells,
what it refuses, and that a refusal leaves nothing behind.  Then the phase
clock (src/phases.h) on its own: no file without its variable, repeated
names adding up, names past its limit.

    test_comparer.py COMPARER

COMPARER: the build's comparer script.  Each comparison has a small budget:
the verdicts asked for here are those a 30% change gives whatever the
noise, never a figure.  A machine in a long noisy spell may leave too few
quiet rounds for a 95% interval: comparer then says "cannot tell", which
these tests accept; any verdict it does give must be the right one."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ICI, "..", "mesures"))
SOURCES = os.path.join(ICI, "..", "src")
DEMO = os.path.join(ICI, "donnees", "phases_demo.c")
COMPARER = None


def compiler(source, sortie, *options):
    subprocess.run(["cc", "-O2", "-I", SOURCES, *options, source, "-o", sortie], check=True)


def perf_empeche():
    """Why perf cannot record a call graph here as comparer --flame does, or
    None."""
    import flammes
    import options_perf
    try:
        options_perf.options(flammes.FREQUENCE, flammes.PILE)
    except options_perf.PerfRefuse as e:
        return str(e)
    return None


def verdict_juste(test, figure, attendu):
    """The figure's verdict is `attendu`, or, over too few quiet rounds for a
    95% interval, none; either way its median lies on the right side."""
    if not figure["verdict"].startswith("cannot tell"):
        test.assertEqual(figure["verdict"], attendu, figure)
    test.assertGreater(figure["ratio"], 1.0, figure)


def lancer(dossier, *arguments, budget="20"):
    """comparer's (status, stdout, stderr), run in `dossier`."""
    r = subprocess.run([COMPARER, "--budget", budget, *arguments], cwd=dossier,
                       capture_output=True, text=True, timeout=300, check=False)
    return r.returncode, r.stdout, r.stderr


class Dossier(unittest.TestCase):
    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="test-comparer-")
        self.addCleanup(shutil.rmtree, self.dossier)

    def chemin(self, nom):
        return os.path.join(self.dossier, nom)


class AvecLeProgramme(Dossier):
    """The C program in two builds, A and B (B's melanger 30% slower)."""

    def setUp(self):
        super().setUp()
        compiler(DEMO, self.chemin("demo_a"))
        compiler(DEMO, self.chemin("demo_b"), "-DLENT=1")

    def test_b_is_slower_and_the_phase_that_holds_the_change_says_so(self):
        # A longer budget: in a sanitizer build the witnesses run slower,
        # and fewer rounds fit.
        statut, sortie, erreurs = lancer(self.dossier, "--json", "--same-output", "--",
                                         "./demo_a", "--", "./demo_b", budget="40")
        self.assertEqual(statut, 0, erreurs)
        r = json.loads(sortie)
        b = r["commands"][1]
        cpu = b["figures"]["cpu"]["against_A"]
        verdict_juste(self, cpu, "slower")
        melanger = b["phases"]["melanger"]["against_A"]
        verdict_juste(self, melanger, "slower")
        self.assertTrue(1.15 < melanger["ratio"] < 1.45, f"melanger's ratio {melanger}")
        self.assertEqual(list(b["phases"]), ["preparer", "melanger", "resumer"])
        for phase in ("preparer", "resumer"):
            ratio = b["phases"][phase]["against_A"]["ratio"]
            self.assertTrue(0.9 < ratio < 1.1, f"{phase} moved: {ratio}")
        self.assertLessEqual(r["runs_set_aside"], r["runs"])

    def test_a_against_itself_differs_by_little_and_draws_its_runs(self):
        statut, sortie, erreurs = lancer(self.dossier, "--chart", "runs.svg", "--",
                                         "./demo_a", "--", "./demo_a")
        self.assertEqual(statut, 0, erreurs)
        ligne = next(l for l in sortie.splitlines() if l.startswith("| CPU time"))
        ratio = float(ligne.split("|")[4].split("×")[0])
        self.assertTrue(0.95 < ratio < 1.05, ligne)
        self.assertIn("Noise: ", sortie)
        with open(self.chemin("runs.svg")) as f:
            svg = f.read()
        for etiquette in ("A: ./demo_a", "B: ./demo_a", "temoin memoire", "temoin registres"):
            self.assertTrue(f">{etiquette}</text>" in svg, f"no column {etiquette} in the chart")

    def test_the_flame_graph_puts_the_change_on_the_slower_function(self):
        # melanger does 30% more work, preparer and resumer the same.  Each
        # frame's change is its samples', not its share's: shares would
        # move preparer by more than half of melanger's change.
        # Whether a frame of no change is marked is a 95% interval's call,
        # wrong now and then by design (test_flamme.cpp tests the
        # intervals): this test asks what a sound graph gives every time.
        raison = perf_empeche()
        if raison:
            self.skipTest(raison)
        statut, _, erreurs = lancer(self.dossier, "--precision", "5%", "--flame", "flamme",
                                    "--recordings", "6", "--", "./demo_a", "--", "./demo_b")
        self.assertEqual(statut, 0, erreurs)
        with open(self.chemin("flamme/diff-A-B.svg")) as f:
            svg = f.read()
        ecarts = {}
        for nom, ecart, bas, haut in re.findall(
                r"<title>(\w+) \([^;<]*; (?:new, )?([-+−]?[\d.]+) points[^<]*interval "
                r"([-+−]?[\d.]+) to ([-+−]?[\d.]+)\)</title>", svg):
            ecarts[nom] = [float(x.replace("−", "-")) for x in (ecart, bas, haut)]
        self.assertEqual(sorted(n for n in ("preparer", "melanger", "resumer") if n in ecarts),
                         ["melanger", "preparer", "resumer"], "a function missing from the graph")
        self.assertGreater(ecarts["melanger"][1], 0, f"melanger not slower: {ecarts['melanger']}")
        for nom in ("preparer", "resumer"):
            self.assertLess(abs(ecarts[nom][0]), ecarts["melanger"][0] / 3,
                            f"{nom} moved by {ecarts[nom][0]:+.2f} points against melanger's "
                            f"{ecarts['melanger'][0]:+.2f}: the change is not where it was made")
        self.assertRegex(svg, r"\d+ of \d+ frames changed beyond the noise")

    def test_fail_if_slower_fails_only_past_its_limit(self):
        for limite, attendu in (("2%", 1), ("60%", 0)):
            statut, sortie, erreurs = lancer(self.dossier, "--json", "--fail-if-slower", limite,
                                             "--", "./demo_a", "--", "./demo_b")
            if json.loads(sortie)["quiet_rounds"] == 0:
                continue  # no round to judge by: nothing can fail
            self.assertEqual(statut, attendu, f"--fail-if-slower {limite}: {erreurs}")
            if attendu:
                self.assertIn("B is slower than A beyond 2%", erreurs)


class SurGzip(Dossier):
    """Two ways of one job from Debian: gzip at two levels."""

    def setUp(self):
        super().setUp()
        mots = ["banque", "client", "montant", "jour", "rapport", "phase", "temps"]
        with open(self.chemin("texte.txt"), "w") as f:
            for i in range(40000):
                f.write(" ".join(mots[(i * k) % len(mots)] for k in range(1, 9)) + f" {i}\n")
        for niveau in ("1", "9"):
            with open(self.chemin(f"texte{niveau}.gz"), "wb") as f:
                subprocess.run(["gzip", f"-{niveau}", "-c", "texte.txt"], cwd=self.dossier,
                               stdout=f, check=True)

    def test_the_harder_level_is_slower_and_a_different_output_is_refused(self):
        statut, sortie, erreurs = lancer(self.dossier, "--json", "--results", "runs.json", "--",
                                         "gzip", "-1", "-c", "texte.txt", "--", "gzip", "-9",
                                         "-c", "texte.txt")
        self.assertEqual(statut, 0, erreurs)
        cpu = json.loads(sortie)["commands"][1]["figures"]["cpu"]["against_A"]
        verdict_juste(self, cpu, "slower")
        # The kept runs give the same figures again, with nothing run.
        os.rename(self.chemin("texte.txt"), self.chemin("ailleurs.txt"))
        statut, relu, erreurs = lancer(self.dossier, "--json", "--from", "runs.json")
        os.rename(self.chemin("ailleurs.txt"), self.chemin("texte.txt"))
        self.assertEqual(statut, 0, erreurs)
        self.assertEqual(json.loads(relu), json.loads(sortie), "--from analysed the runs otherwise")
        statut, sortie, erreurs = lancer(self.dossier, "--same-output", "--", "gzip", "-1", "-c",
                                         "texte.txt", "--", "gzip", "-9", "-c", "texte.txt")
        self.assertEqual((statut, sortie), (2, ""))
        self.assertRegex(erreurs, r"^comparer: B's standard output differs from A's "
                                  r"\(first at byte \d+; \d+ bytes against \d+\)\n$")

    def test_the_same_output_passes_where_two_files_decompress_alike(self):
        statut, sortie, erreurs = lancer(self.dossier, "--same-output", "--", "gzip", "-dc",
                                         "texte1.gz", "--", "gzip", "-dc", "texte9.gz")
        self.assertEqual(statut, 0, erreurs)
        self.assertRegex(sortie, r"\n\| CPU time, m?s +\|")


class OptionsDeHyperfine(Dossier):
    """hyperfine's running options on cheap real commands, six rounds each
    (--runs): what runs before and after what, through a shell or not, and
    which exit statuses stop comparer."""
    ROUNDS, WARMUP = 6, 2

    def test_prepare_runs_before_each_run_setup_before_all_cleanup_after(self):
        statut, sortie, erreurs = lancer(
            self.dossier, "--json", "--runs", str(self.ROUNDS), "-w", str(self.WARMUP),
            "-s", "echo setup >>log", "-c", "echo cleanup >>log", "-p", "echo pA >>log",
            "-p", "echo pB >>log", "-n", "first", "-n", "second", "--output", "sorties.txt",
            "--chart", "runs.svg", "echo a", "echo b")
        self.assertEqual(statut, 0, erreurs)
        r = json.loads(sortie)
        self.assertEqual([e["name"] for e in r["commands"]], ["first", "second"])
        self.assertEqual((r["rounds"], r["cut_by"]), (self.ROUNDS, "--runs"))
        with open(self.chemin("log")) as f:
            log = f.read().split()
        self.assertEqual(log[:2] + log[-2:], ["setup"] * 2 + ["cleanup"] * 2, log)
        for cle in ("pA", "pB"):
            self.assertEqual(log.count(cle), self.WARMUP + 1 + self.ROUNDS,
                             f"--prepare {cle}: not once before each warmup, check and round")
        with open(self.chemin("sorties.txt")) as f:
            self.assertEqual(sorted(f.read().split()),
                             ["a"] * (self.WARMUP + self.ROUNDS) + ["b"] * (self.WARMUP +
                                                                           self.ROUNDS))
        with open(self.chemin("runs.svg")) as f:
            self.assertIn(">shell alone</text>", f.read(), "the shell's runs not drawn")

    def test_show_output_sends_each_timed_run_s_output_to_the_terminal(self):
        statut, sortie, erreurs = lancer(self.dossier, "--show-output", "--runs",
                                         str(self.ROUNDS), "echo marque-a", "echo marque-b")
        self.assertEqual(statut, 0, erreurs)
        self.assertEqual(sortie.splitlines().count("marque-a"), self.ROUNDS, sortie)

    # (what is shown, options, commands, status, what stderr holds, a shell timed)
    CAS = [
        ("through a shell, $((1+1)) is 2", [], ["echo $((1+1))", "echo 2"], 0, None, True),
        ("-N runs echo itself: no arithmetic", ["-N"], ["echo $((1+1))", "echo 2"], 2,
         r"^comparer: B's standard output differs from A's", False),
        ("a failing command is refused", [], ["exit 3", "true"], 2,
         r"^comparer: command A \(exit 3\) failed before timing: exited with status 3\n$",
         False),
        ("-i lets it fail", ["-i"], ["exit 3", "true"], 0, None, True),
        ("a command the shell does not find", [], ["pas-une-commande-ici", "true"], 2,
         r"\ncomparer: command A \(pas-une-commande-ici\) failed before timing: exited with "
         r"status 127: the shell found no such command\n$", False),
        ("-i stops at a signal", ["-i"], ["true", "kill -9 $$"], 2,
         r"^comparer: command B \(kill -9 \$\$\) failed before timing: was killed by "
         r"signal 9\n$", False),
    ]

    def test_the_shell_is_used_unless_n_and_only_signals_stop_i(self):
        for quoi, options, commandes, attendu, message, coquille in self.CAS:
            with self.subTest(quoi):
                statut, sortie, erreurs = lancer(self.dossier, "--json", "--same-output",
                                                 "--runs", str(self.ROUNDS), *options,
                                                 *commandes)
                self.assertEqual(statut, attendu, f"{quoi}: {erreurs}")
                self.assertRegex(erreurs, message or r"^comparer: \d+ rounds, as --runs asks",
                                 quoi)
                if attendu == 0:
                    r = json.loads(sortie)
                    self.assertEqual("shell" in r, coquille, f"{quoi}: the shell's start")


class Plan(unittest.TestCase):
    """How many rounds comparer runs, on made-up rounds of a hundredth of a
    second each: as many as give the plan's count of quiet rounds, planned
    again from the ratios' spread alone, never from where they lie (a rule
    that stopped once the interval looked narrow would hold the ratio less
    often than it claims: test_comparer_statistiques.py)."""

    def rounds(self, ratio, lentes=()):
        """The rounds run when round k's B/A ratio is ratio(k), and the
        memory witness runs slow in the rounds `lentes`."""
        import comparer
        faits = []

        def un_tour(commandes, clocked, args, hasard, fichier_phases):
            temoin = {"cpu": 0.2 if len(faits) in lentes else 0.1}
            tour = [("memoire", dict(temoin)), ("A", {"cpu": 1.0}), ("memoire", dict(temoin)),
                    ("B", {"cpu": ratio(len(faits))}), ("memoire", dict(temoin))]
            faits.append(tour)
            return tour
        # A budget, so that a rule that never stops still ends, and fails.
        args = argparse.Namespace(seed=1, precision=0.01, budget=2.0)
        tours, besoin, atteint = comparer.mesurer_tout([["a"], ["b"]], [False, False], args,
                                                      "/tmp", lambda _: None, faire_tour=un_tour,
                                                      horloge=lambda: 0.01 * len(faits))
        return len(tours), besoin, atteint

    @staticmethod
    def serree(k):
        return 1 + 0.02 * ((k * 7) % 5 - 2) / 2

    def test_the_rounds_follow_the_ratios_spread_not_where_they_lie(self):
        calme = self.rounds(self.serree)
        self.assertTrue(calme[2], f"a spread of 1% did not reach ±1% in 200 rounds: {calme}")
        for nom, ratio in (("B 30% slower", lambda k: 1.3 * self.serree(k)),
                           ("B 30% faster", lambda k: 0.7 * self.serree(k))):
            with self.subTest(nom):
                self.assertEqual(self.rounds(ratio), calme,
                                 f"{nom}: the rounds moved with the ratio")
        large = self.rounds(lambda k: 1 + 5 * (self.serree(k) - 1))
        self.assertGreater(large[0], calme[0], "five times the spread, and no more rounds")

    def test_rounds_in_a_spell_are_made_up_for(self):
        n, besoin, atteint = self.rounds(self.serree)
        lentes = set(range(6, 12))
        self.assertEqual(self.rounds(self.serree, lentes), (n + len(lentes), besoin, atteint))


class Aide(Dossier):
    """--help and -h: the usage with every option, status 0, whatever
    follows them."""
    CAS = [("--help alone", ["--help"]), ("-h alone", ["-h"]),
           ("-h among options, with commands", ["--json", "-h", "--", "true", "--", "false"])]

    def test_the_help_is_printed_and_succeeds(self):
        for nom, arguments in self.CAS:
            with self.subTest(nom):
                statut, sortie, erreurs = lancer(self.dossier, *arguments)
                self.assertEqual((statut, erreurs), (0, ""), nom)
                self.assertTrue(sortie.startswith(
                    "usage: comparer [OPTION]... -- COMMAND_A -- COMMAND_B"), sortie)
                for texte in ("--budget SECONDS", "--same-output [FILE]", "--fail-if-slower PCT",
                              "Exit status: 0"):
                    self.assertIn(texte, sortie, f"{nom}: the help lacks {texte}")


class MemeFichier(Dossier):
    """--same-output FILE where each command writes FILE alike, FILE new or
    already there with those very bytes."""
    CAS = [("a file each command creates", None), ("a file there before, rewritten", "a\n")]

    def test_a_file_each_command_writes_alike_is_compared(self):
        for nom, avant in self.CAS:
            with self.subTest(nom):
                if avant is not None:
                    with open(self.chemin("sortie.txt"), "w") as f:
                        f.write(avant)
                statut, sortie, erreurs = lancer(
                    self.dossier, "--json", "--same-output", "sortie.txt", "--",
                    "sh", "-c", "echo a >sortie.txt", "--", "sh", "-c", "echo a >sortie.txt",
                    budget="8")
                self.assertEqual(statut, 0, f"{nom}: {erreurs}")
                self.assertEqual(len(json.loads(sortie)["commands"]), 2)
                os.remove(self.chemin("sortie.txt"))


class Refus(Dossier):
    """What comparer refuses: one line on standard error, status 2, nothing
    written, not even half of it, and no file touched but those the
    commands write."""
    ECRITS = {"compte", "sortie.txt"}
    CAS = [
        ("a command that cannot run", ["--", "true", "--", "./absent"],
         r"^comparer: cannot run \./absent: no such file\n$"),
        ("a program not in PATH", ["--", "true", "--", "pas-un-programme-ici"],
         r"^comparer: cannot run pas-un-programme-ici: not found in PATH\n$"),
        ("a budget too short for the pilot", ["--budget", "0.5", "--", "sleep", "0.2", "--",
                                              "sleep", "0.2"],
         r"^comparer: a budget of 0\.5 s is too short for even the pilot: 5 rounds of about "
         r"[\d.]+ s\n$"),
        ("a program that fails midway", ["--", "true", "--", "sh", "-c",
                                         'n=$(cat compte 2>/dev/null || echo 0); '
                                         'echo $((n + 1)) >compte; [ "$n" -lt 3 ]'],
         r"^comparer: round \d+: sh exited with status 1\n$"),
        ("a program that fails at once", ["--", "true", "--", "false"],
         r"^comparer: command B \(false\) failed before timing: exited with status 1\n$"),
        ("a failing --setup", ["-s", "exit 4", "true", "true"],
         r"^comparer: --setup 'exit 4' for A exited with status 4\n$"),
        ("a failing --prepare", ["-p", "true", "-p", "false", "true", "true"],
         r"^comparer: --prepare 'false' for B exited with status 1\n$"),
        ("commands both ways", ["true", "--", "true", "--", "true"],
         r"^comparer: commands given both as strings and after --: 'true'; give them one "
         r"way\n$"),
        ("one command", ["--", "true"],
         r"^comparer: at least two commands to compare, each after its own --\n$"),
        ("an empty command", ["--", "true", "--", "--", "true"],
         r"^comparer: an empty command: each -- must be followed by one\n$"),
        ("no command", ["--precision", "5%"],
         r"^comparer: no command: comparer \[OPTION\]\.\.\. -- COMMAND_A -- COMMAND_B .*\n$"),
        ("an option it does not know", ["--vite", "--", "true", "--", "true"],
         r"^comparer: unrecognized arguments: --vite \(comparer --help says more\)\n$"),
        ("/dev/null as the file compared",
         ["--same-output", "/dev/null", "--", "sh", "-c", "echo a >/dev/null", "--",
          "sh", "-c", "echo b >/dev/null"],
         r"^comparer: --same-output /dev/null: a character device, not a file that keeps what "
         r"a command writes; give the file each command writes\n$"),
        ("a file the commands only read",
         ["--same-output", "ancien.txt", "--", "cat", "ancien.txt", "--", "cat", "ancien.txt"],
         r"^comparer: command A \(cat ancien\.txt\) did not write ancien\.txt: it is as it was "
         r"before the command ran\n$"),
        ("a file no command creates", ["--same-output", "absent.txt", "--", "true", "--", "true"],
         r"^comparer: command A \(true\) left no absent\.txt\n$"),
        ("a file only A writes",
         ["--same-output", "sortie.txt", "--", "sh", "-c", "echo a >sortie.txt", "--", "true"],
         r"^comparer: command B \(true\) did not write sortie\.txt: it is as it was before the "
         r"command ran\n$"),
        ("a file the commands write unlike",
         ["--same-output", "sortie.txt", "--", "sh", "-c", "echo a >sortie.txt", "--",
          "sh", "-c", "echo b >sortie.txt"],
         r"^comparer: B's sortie\.txt differs from A's \(first at byte 0; 2 bytes against 2\)\n$"),
    ]

    def setUp(self):
        super().setUp()
        with open(self.chemin("ancien.txt"), "w") as f:
            f.write("from before\n")
        os.utime(self.chemin("ancien.txt"), (1e9, 1e9))

    def etat(self):
        return {n: os.stat(self.chemin(n)).st_mtime_ns for n in os.listdir(self.dossier)
                if n not in self.ECRITS}

    def test_each_refusal_is_one_line_and_leaves_nothing(self):
        for nom, arguments, message in self.CAS:
            with self.subTest(nom):
                avant = self.etat()
                statut, sortie, erreurs = lancer(self.dossier, "--json", "--chart", "runs.svg",
                                                 *arguments, budget=arguments[1]
                                                 if arguments[0] == "--budget" else "20")
                self.assertEqual(statut, 2, f"{nom}: {erreurs}")
                self.assertEqual(sortie, "", nom)
                self.assertRegex(erreurs, message)
                self.assertEqual(self.etat(), avant, f"{nom} left or touched files")


class Horloge(Dossier):
    """The phase clock alone, in a C program and a C++ one."""
    PROGRAMME = r"""
#include "phases.h"
#include <stdio.h>
int main(void) {
  char nom[16];
  for (int tour = 0; tour < 3; tour++) {
    phase_marquer("boucle");
  }
  for (int i = 0; i < NOMS; i++) {
    snprintf(nom, sizeof nom, "p%d", i);
    phase_marquer(nom);
  }
  phase_marquer("dernier\tavec tab");
  return 0;
}
"""

    def construire(self, noms, compilateur="cc"):
        source = self.chemin("horloge.c")
        with open(source, "w") as f:
            f.write(self.PROGRAMME)
        programme = self.chemin(f"horloge_{compilateur}")
        options = ["-x", "c++", "-std=c++20"] if compilateur == "c++" else ["-std=c11"]
        subprocess.run([compilateur, *options, "-Wall", "-Wextra", "-Werror", "-I", SOURCES,
                        f"-DNOMS={noms}", source, "-o", programme], check=True)
        return programme

    def lignes(self, programme, fichier="phases.tsv"):
        environnement = dict(os.environ, PHASES_FICHIER=fichier)
        subprocess.run([programme], cwd=self.dossier, env=environnement, check=True, timeout=30)
        with open(self.chemin(fichier)) as f:
            return [l.split("\t") for l in f.read().splitlines()]

    def test_names_add_up_in_their_order_and_none_is_written_without_the_variable(self):
        for compilateur in ("cc", "c++"):
            with self.subTest(compilateur):
                programme = self.construire(2, compilateur)
                environnement = {k: v for k, v in os.environ.items() if k != "PHASES_FICHIER"}
                subprocess.run([programme], cwd=self.dossier, env=environnement, check=True)
                self.assertFalse(os.path.exists(self.chemin("phases.tsv")))
                lignes = self.lignes(programme)
                os.remove(self.chemin("phases.tsv"))
                self.assertEqual(lignes[0], ["sorte", "phase", "ns", "fois"])
                self.assertEqual([(l[1], l[3]) for l in lignes[1:-1]],
                                 [("boucle", "3"), ("p0", "1"), ("p1", "1"),
                                  ("dernier avec tab", "1")])
                self.assertEqual(lignes[-1][0], "lecture")

    def test_names_past_the_limit_share_one_phase(self):
        lignes = self.lignes(self.construire(100))
        noms = [l[1] for l in lignes[1:-1]]
        self.assertEqual(len(noms), 64)
        self.assertEqual(noms[-1], "(autres)")
        self.assertEqual(int(lignes[-2][3]), 100 + 1 - 62)


if __name__ == "__main__":
    COMPARER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
