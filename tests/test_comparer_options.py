#!/usr/bin/env python3
"""comparer's options taken from hyperfine, read and expanded into the
commands that would run, with nothing run: the words of each command, its
name, its --prepare, and the refusals, each one line; then the round
bounds on made-up rounds, and names and the shell's start kept in and read
back from a results file."""
import argparse
import os
import sys
import tempfile
import unittest
from unittest import mock

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(ICI, "..", "mesures"))
import comparer  # noqa: E402


def course(*argv):
    argv = list(argv)
    args = comparer.lire_options(argv[:argv.index("--")] if "--" in argv else argv)
    return comparer.les_commandes(args, argv)


class Commandes(unittest.TestCase):
    # (what is shown, command line, the words each command runs, names)
    CAS = [
        ("shell strings run through /bin/sh", ["gzip -1 -c f", "gzip -9 -c f"],
         [["/bin/sh", "-c", "gzip -1 -c f"], ["/bin/sh", "-c", "gzip -9 -c f"]],
         ["gzip -1 -c f", "gzip -9 -c f"]),
        ("-N splits as a shell would, no shell", ["-N", "echo 'a b'", "true"],
         [["echo", "a b"], ["true"]], ["echo 'a b'", "true"]),
        ("--shell=none is -N", ["--shell=none", "true x", "false"],
         [["true", "x"], ["false"]], ["true x", "false"]),
        ("-S with a command line", ["-S", "bash --norc", "true", "false"],
         [["bash", "--norc", "-c", "true"], ["bash", "--norc", "-c", "false"]],
         ["true", "false"]),
        ("the -- form runs its words, no shell", ["--", "gzip", "-1", "--", "gzip", "-9"],
         [["gzip", "-1"], ["gzip", "-9"]], ["gzip -1", "gzip -9"]),
        ("-n names each command", ["-n", "fast", "-n", "small", "gzip -1", "gzip -9"],
         [["/bin/sh", "-c", "gzip -1"], ["/bin/sh", "-c", "gzip -9"]], ["fast", "small"]),
        ("-L gives one command a value, the first A", ["-N", "-L", "n", "1,9", "gzip -{n}"],
         [["gzip", "-1"], ["gzip", "-9"]], ["gzip -1", "gzip -9"]),
        ("two -L cross, the first slowest",
         ["-N", "-L", "a", "x,y", "-L", "b", "1,2", "-n", "{a}{b}", "t {a} {b}"],
         [["t", "x", "1"], ["t", "x", "2"], ["t", "y", "1"], ["t", "y", "2"]],
         ["x1", "x2", "y1", "y2"]),
        ("-P scans whole numbers", ["-N", "-P", "k", "2", "4", "sleep {k}"],
         [["sleep", "2"], ["sleep", "3"], ["sleep", "4"]], None),
        ("-P with -D steps by decimals",
         ["-N", "-P", "d", "0.3", "0.7", "-D", "0.2", "sleep {d}"],
         [["sleep", "0.3"], ["sleep", "0.5"], ["sleep", "0.7"]], None),
        ("parameters in the -- form", ["-L", "n", "1,9", "--", "gzip", "-{n}"],
         [["gzip", "-1"], ["gzip", "-9"]], None),
    ]

    def test_each_command_line_gives_these_commands_and_names(self):
        for quoi, argv, attendues, noms in self.CAS:
            with self.subTest(quoi):
                c = course(*argv)
                self.assertEqual(c["commandes"], attendues, quoi)
                if noms:
                    self.assertEqual(c["noms"], noms, quoi)

    def test_prepare_once_for_all_or_once_per_command(self):
        c = course("-p", "p {n}", "-L", "n", "1,2", "x{n}")
        self.assertEqual([p[1] for p in c["preparer"]],
                         [["/bin/sh", "-c", "p 1"], ["/bin/sh", "-c", "p 2"]])
        c = course("-N", "--prepare", "p a", "--prepare", "p b", "-s", "s", "a", "b")
        self.assertEqual([p[1] for p in c["preparer"]], [["p", "a"], ["p", "b"]])
        self.assertEqual([s and s[1] for s in c["installer"]], [["s"], ["s"]])
        self.assertEqual(c["nettoyer"], [None, None])


class Refus(unittest.TestCase):
    """Each refusal one line, saying why; none reaches argparse's usage."""
    CAS = [
        ("both forms", ["a", "--", "b", "--", "c"], r"both as strings and after --"),
        ("one command", ["true"], r"^at least two commands to compare"),
        ("names for too few commands", ["-n", "x", "a", "b"],
         r"^-n/--command-name: 1 given for 2 commands: give one per command, in order$"),
        ("prepares for neither all nor each", ["-p", "x", "-p", "y", "-p", "z", "a", "b"],
         r"^--prepare: 3 given for 2 commands: give one for all, or one per command"),
        ("-P's decimals without -D", ["-P", "d", "0.3", "0.7", "s {d}"],
         r"^-P d 0\.3 0\.7: MIN and MAX must be whole numbers, unless "
         r"-D/--parameter-step-size gives the step$"),
        ("-D without -P", ["-D", "2", "a", "b"], r"give -P too"),
        ("-P upside down", ["-P", "k", "4", "2", "s {k}"], r"no value from MIN up to MAX"),
        ("a parameter no command holds", ["-L", "n", "1,2", "a", "b"],
         r"^no command holds \{n\}, the parameter's place$"),
        ("more commands than letters", ["-P", "k", "1", "40", "s {k}"], r"^at most 26 commands"),
        ("--runs below a 95% interval", ["--runs", "5", "a", "b"],
         rf"^--runs 5: fewer than {comparer.TOURS_95} rounds cannot give a 95% interval$"),
        ("--max-runs below a 95% interval", ["--max-runs", "3", "a", "b"],
         r"^--max-runs 3: fewer than"),
        ("--runs with a bound", ["--runs", "10", "--min-runs", "8", "a", "b"],
         r"^--runs fixes the rounds"),
        ("--min-runs past --max-runs", ["-m", "20", "-M", "10", "a", "b"],
         r"^--min-runs 20 is more than --max-runs 10$"),
        ("--output=pipe", ["--output=pipe", "a", "b"], r"^--output=pipe: comparer times"),
        ("--style", ["--style", "basic", "a", "b"], r"^--style: refused: comparer has one "),
        ("--input", ["--input", "f", "a", "b"], r"^--input: refused: .*'COMMAND < FILE'$"),
        ("-N with an unclosed quote", ["-N", "echo 'a", "b"], r"^cannot split"),
        ("a count that is not one", ["--warmup", "x", "a", "b"], r"not a whole number: x"),
    ]

    def test_each_is_refused_in_one_line_that_says_why(self):
        for quoi, argv, message in self.CAS:
            with self.subTest(quoi):
                with self.assertRaises(comparer.Erreur) as e:
                    course(*argv)
                self.assertRegex(str(e.exception), message, quoi)
                self.assertNotIn("\n", str(e.exception), quoi)


class Bornes(unittest.TestCase):
    """--runs, --min-runs and --max-runs on made-up rounds, each a
    hundredth of a second: the rounds they give, and what the result says
    of a bound that cut the plan short, for the output to say."""

    def rounds(self, **bornes):
        faits = []

        def un_tour(commandes, clocked, args, hasard, fichier_phases):
            b = 1 + 0.02 * ((len(faits) * 7) % 5 - 2) / 2
            tour = [(c, {"cpu": t, "mur": t, "fautes": 1, "memoire": 1}) for c, t in (
                ("memoire", 0.1), ("A", 1.0), ("memoire", 0.1), ("B", b), ("memoire", 0.1))]
            faits.append(tour)
            return tour
        args = argparse.Namespace(**dict(dict(seed=1, precision=0.01, budget=2.0, runs=None,
                                              min_runs=None, max_runs=None), **bornes))
        return comparer.mesurer_tout([["a"], ["b"]], [False, False], args, None, lambda _: None,
                                     faire_tour=un_tour, horloge=lambda: 0.01 * len(faits))

    def test_the_bounds_give_these_rounds(self):
        libre, besoin, _ = self.rounds()
        self.assertGreater(len(libre), 14, "the plan itself is too short to bound here")
        for quoi, bornes, attendu in (
                ("--runs", {"runs": 9}, 9), ("--max-runs", {"max_runs": 12}, 12),
                ("--min-runs past the plan", {"min_runs": len(libre) + 7}, len(libre) + 7),
                ("--min-runs past the budget", {"min_runs": 230}, 230),
                ("--max-runs above the plan", {"max_runs": len(libre) + 5}, len(libre))):
            with self.subTest(quoi):
                self.assertEqual(len(self.rounds(**bornes)[0]), attendu, quoi)

    def test_a_bound_that_cut_the_plan_is_named_in_the_result(self):
        for borne, bornes in (("--max-runs", {"max_runs": 8}), ("--runs", {"runs": 8})):
            with self.subTest(borne):
                tours, besoin, atteint = self.rounds(**bornes)
                args = argparse.Namespace(precision=0.001)
                r = comparer.analyser([["a"], ["b"]], [False, False], tours, besoin, atteint,
                                      args, 1.0, borne=borne)
                self.assertEqual(r["cut_by"], borne)


class Fichier(unittest.TestCase):
    """Names and the shell's start are kept in a results file and read
    back; a file from before names has the commands' words for names."""

    def test_names_and_the_shell_come_back_from_the_file(self):
        tour = [("memoire", {"cpu": 0.1, "mur": 0.1}), ("A", {"cpu": 1.0, "mur": 1.0}),
                ("memoire", {"cpu": 0.1, "mur": 0.1}), ("coquille", {"cpu": 0.2, "mur": 0.2}),
                ("memoire", {"cpu": 0.1, "mur": 0.1}), ("B", {"cpu": 2.0, "mur": 2.0}),
                ("memoire", {"cpu": 0.1, "mur": 0.1})]
        for r in tour:
            r[1].update(fautes=1, memoire=1, coeur=0)
        tours = [[(c, dict(r)) for c, r in tour] for _ in range(8)]
        args = argparse.Namespace(precision=0.01, budget=1.0, seed=1, same_output=None)
        commandes = [["/bin/sh", "-c", "x"], ["/bin/sh", "-c", "y"]]
        with tempfile.TemporaryDirectory() as d:
            for quoi, noms, attendus in (("named", ["fast", "slow"], ["fast", "slow"]),
                                         ("older, unnamed", None, ["/bin/sh -c x",
                                                                   "/bin/sh -c y"])):
                with self.subTest(quoi):
                    mesure = {"commands": commandes, "names": noms or [None, None],
                              "clocked": [False, False], "rounds": tours, "rounds_asked": 8,
                              "within_budget": True, "seconds": 1.0, "bound": None}
                    chemin = os.path.join(d, "runs.json")
                    comparer.garder(chemin, mesure, args)
                    relu = comparer.relire(chemin, args)
                    r = comparer.analyser(relu["commands"], relu["clocked"], relu["rounds"], 8,
                                          True, args, 1.0, relu["names"], relu["bound"])
                    self.assertEqual([e["name"] for e in r["commands"]], attendus)
                    self.assertEqual(r["shell"]["median"], 0.2)


class Temoins(unittest.TestCase):
    def test_one_witness_run_per_run_once_the_core_is_chosen(self):
        # Through the real rounds, with a stand-in for each process: after
        # the first probe of every core, each run costs one witness run, and
        # the register witness runs in the pilot only.
        lances = []

        def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None,
                    **_):
            lances.append(commande[-1])
            return {"cpu": 0.02 if commande[-1] == "memoire" else 0.05, "mur": 0.05,
                    "fautes": 1, "fautes_majeures": 0, "memoire": 1}
        args = argparse.Namespace(seed=1, precision=0.01, budget=1e9, runs=30, temoin="t",
                                  lanceur=None)
        with mock.patch.object(comparer.coureur, "mesurer", mesurer), \
                mock.patch.object(comparer.coureur, "coeurs", lambda: [0, 1, 2, 3]):
            tours, _, _ = comparer.mesurer_tout([["a"], ["b"]], [False, False], args, None,
                                                lambda _: None)
        temoins = lances.count("memoire") - 4
        runs = len(lances) - lances.count("memoire")
        self.assertEqual(lances.count("registres"), comparer.TOURS_PILOTE,
                         "the register witness runs past the pilot")
        self.assertLessEqual(temoins, runs, f"{temoins} witness runs for {runs} runs")
        self.assertEqual(len(tours), 30)


if __name__ == "__main__":
    unittest.main()
