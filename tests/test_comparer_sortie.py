#!/usr/bin/env python3
"""What comparer shows: one progress line on a terminal while it measures,
written over after each round, that a journal line clears first; then the
verdicts and tables, and the files its exports write.  All on the
simulated machine (machine_comparer.py): nothing is run for real."""
import argparse
import csv
import io
import json
import os
import random
import re
import shutil
import sys
import tempfile
import unittest
from unittest import mock

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
sys.path.insert(0, os.path.join(ICI, "..", "mesures"))
import comparer  # noqa: E402
import machine_comparer  # noqa: E402


class Progres(unittest.TestCase):
    def test_each_round_rewrites_one_line_and_the_journal_clears_it(self):
        m = machine_comparer.Machine(random.Random(3), 1.05, False)
        args = type("Args", (), dict(seed=3, precision=0.01, budget=20.0))()
        flux = io.StringIO()
        progres = comparer.Progres(flux, args.budget)
        tours, _, _ = comparer.mesurer_tout([["a"], ["b"]], [False, False], args, None,
                                            progres.journal, faire_tour=m.un_tour,
                                            horloge=m.monotonic, progres=progres)
        progres.effacer()
        ecrit = flux.getvalue()
        etats = [e for e in ecrit.split("\r\x1b[K") if e]
        self.assertEqual(sum(1 for e in etats if e.startswith("comparer: pilot, round")),
                         comparer.TOURS_PILOTE, "one progress line per pilot round")
        dernier = [e for e in etats if e.startswith("comparer: rounds, round")][-1]
        self.assertRegex(dernier, rf"^comparer: rounds, round {len(tours)}, \d+ quiet of \d+ "
                                  r"planned, \d+ set aside, B/A 1\.\d{3}× \(1\.\d{3}–1\.\d{3}, "
                                  r"95%\), about \d+ s left$")
        journal = [e for e in etats if "\n" in e]
        self.assertTrue(journal and journal[0].startswith("comparer: pilot of 5 rounds"), journal)
        for e in journal:
            self.assertTrue(e.endswith("\n") and e.count("\n") == 1,
                            f"a journal line runs into a progress line: {e!r}")
        self.assertTrue(ecrit.endswith("\r\x1b[K"), "the progress line is cleared at the end")


class Machine(machine_comparer.Machine):
    """The simulated machine with a speed for each command against A, its
    page faults and peak memory in the same ratio, and, with `phases`, two
    phase times in each run, as a clocked program writes them."""

    def __init__(self, hasard, rapports, phases=False):
        super().__init__(hasard, 1.05)
        self.rapports, self.phases = rapports, phases

    def duree(self, cle):
        self.rapport = self.rapports.get(cle, 1.0)
        return super().duree(cle)

    def un_tour(self, *arguments):
        tour = super().un_tour(*arguments)
        for cle, run in tour:
            if cle in comparer.LETTRES:
                rapport = self.rapports.get(cle, 1.0)
                run.update(fautes=round(800 * rapport), memoire=round((4 << 20) * rapport))
            if self.phases and cle in comparer.LETTRES:
                run["phases"] = {"read": 0.3 * run["cpu"], "sort": 0.7 * run["cpu"]}
        return tour


def mesure(rapports, budget=20.0, phases=False, graine=3):
    """A measurement as comparer.mesurer returns it: A, then a command for
    each of `rapports` ({key: speed against A})."""
    m = Machine(random.Random(graine), rapports, phases)
    args = argparse.Namespace(seed=graine, precision=0.01, budget=budget)
    commandes = [["./prog", f"--{cle.lower()}"] for cle in "ABCD"[:len(rapports) + 1]]
    clocked = [phases] * len(commandes)
    tours, besoin, atteint = comparer.mesurer_tout(commandes, clocked, args, None,
                                                   lambda _: None, faire_tour=m.un_tour,
                                                   horloge=m.monotonic)
    return {"commands": commandes, "clocked": clocked, "rounds": tours, "rounds_asked": besoin,
            "within_budget": atteint, "seconds": m.monotonic(), "names": [None] * len(commandes),
            "bound": None}


def analyse(m, **ajouts):
    r = comparer.analyser(m["commands"], m["clocked"], m["rounds"], m["rounds_asked"],
                          m["within_budget"], argparse.Namespace(precision=0.01), m["seconds"])
    r.update(ajouts)
    return r


def table(page, titre):
    """The cells of each row of the table whose header holds `titre`."""
    lignes = page.splitlines()
    debut = next(i for i, l in enumerate(lignes) if l.startswith("|") and titre in l)
    rangs = []
    for l in lignes[debut + 2:]:
        if not l.startswith("|"):
            break
        rangs.append([c.strip() for c in l.split("|")[1:-1]])
    return rangs


# One command of each verdict against A: 10% slower, 10% faster, the same.
CHACUN = {"B": 1.10, "C": 0.90, "D": 1.0}
# A line of a table wraps in a terminal, and loses its columns: those of
# more than two commands fit in 100 columns at the automatic unit, where
# a number has four digits; two commands keep their figures side by side,
# as before, a little wider.  The list of commands is not held to it: it
# shows each command whole, as it would be typed.
LARGEUR = {2: 110, 4: 100}


class Rendu(unittest.TestCase):
    """The Markdown: the verdicts first, then the tables."""
    LONG = "gzip -9 --rsyncable --no-name -c a-long-file-name.txt"
    CAS = [  # name, speeds, budget, phases, what the result adds, texts it must show
        ("two commands", {"B": 1.10}, 20.0, False, {}, ["| CPU time, ms "]),
        ("two commands with phases", {"B": 1.10}, 20.0, True, {}, ["| sort, ms ", "| read, ms "]),
        ("four commands, every verdict", CHACUN, 20.0, False, {},
         ["| Wall time, ms ", "| Page faults ", "| Peak memory, MiB "]),
        ("four commands with phases, names, the shell and a cut plan", CHACUN, 20.0, True,
         {"shell": comparer.resumer([0.001, 0.0011, 0.0012, 0.0011, 0.001, 0.0012]),
          "cut_by": "--max-runs", "names": {"C": "sorting by hand", "D": LONG}},
         ["| sort, ms ", "| Name ", "| sorting by hand ", f"| {LONG} |",
          "Shell: its own start-up, measured alone, 1.100 ms",
          "(--max-runs cut the plan: it asked "]),
        ("four commands, too few rounds", CHACUN, 3.0, False, {}, ["cannot tell"]),
    ]

    def test_each_render_starts_with_its_verdicts_and_fits_its_width(self):
        for nom, rapports, budget, phases, ajouts, textes in self.CAS:
            with self.subTest(nom):
                ajouts = dict(ajouts)
                noms = ajouts.pop("names", {})
                r = analyse(mesure(rapports, budget, phases), **ajouts)
                for e in r["commands"]:
                    if e["key"] in noms:
                        e["name"] = noms[e["key"]]
                page = comparer.markdown(r)
                lignes = page.splitlines()
                n = len(r["commands"])
                self.assertEqual(lignes[2:2 + n - 1],
                                 [comparer.ligne_de_verdict(e) for e in r["commands"][1:]],
                                 f"{nom}: the verdicts are not the first lines")
                for texte in textes + [f"| {e['key']} " for e in r["commands"]]:
                    self.assertIn(texte, page, f"{nom}: no {texte!r}")
                for ligne in lignes:
                    if ligne.startswith("|") and "`" not in ligne:
                        self.assertLessEqual(len(ligne), LARGEUR[n],
                                             f"{nom}: a table line wider than {LARGEUR[n]}")
                if n > 2:
                    self.assertEqual([c[0] for c in table(page, "CPU time, ms")], list("ABCD"),
                                     f"{nom}: not one CPU row per command first")

    def test_every_verdict_says_its_words_coloured_only_on_a_terminal(self):
        r = analyse(mesure(CHACUN))
        attendus = [("B", "slower", "\x1b[31m", "more", "more"),
                    ("C", "faster", "\x1b[32m", "fewer", "less"),
                    ("D", "within noise", None, "within noise", "within noise")]
        autres = table(comparer.markdown(r), "Median")
        for cle, mot, couleur, fautes, memoire in attendus:
            with self.subTest(mot):
                ligne = next(l for l in comparer.markdown(r, True).splitlines()
                             if l.startswith((f"{cle} ", f"\x1b[31m{cle} ", f"\x1b[32m{cle} ")))
                self.assertIn(mot, ligne)
                self.assertEqual(ligne.startswith("\x1b["), couleur is not None, ligne)
                if couleur:
                    self.assertTrue(ligne.startswith(couleur), f"{mot} in the wrong colour")
                rang = next(c for c in table(comparer.markdown(r), "CPU time") if c[0] == cle)
                self.assertEqual(rang[-1], mot, rang)
                # The other figures' rows, in FIGURES' order: wall time, faults, memory.
                self.assertEqual([c[-1] for c in autres if c[1] == cle], [mot, fautes, memoire],
                                 f"{cle}'s verdicts on wall time, page faults and peak memory")
        peu = analyse(mesure(CHACUN, budget=3.0))
        for ligne in comparer.markdown(peu, True).splitlines()[2:5]:
            self.assertRegex(ligne, r"^\x1b\[33m[BCD] against A: cannot tell: only \d quiet "
                                    r"rounds?, ")

    def test_the_time_unit_scales_cpu_and_wall_times(self):
        r = analyse(mesure(CHACUN))
        a = r["commands"][0]["figures"]
        for unite, symbole, echelle in (("second", "s", 1), ("millisecond", "ms", 1e3),
                                        ("microsecond", "µs", 1e6), ("nanosecond", "ns", 1e9),
                                        (None, "ms", 1e3)):
            with self.subTest(unite):
                page = comparer.markdown(r, temps=unite)
                for f, motif in (("cpu", rf"^\| A +\| [^|]+\| +([\d.]+) \("),
                                 ("mur", rf"^\| Wall time, {symbole} +\| A +\| +([\d.]+) \(")):
                    lu = re.search(motif, page, re.M)
                    self.assertIsNotNone(lu, f"-u {unite}: no {f} row in {symbole}")
                    attendu = a[f]["own"]["median"] * echelle
                    self.assertAlmostEqual(float(lu.group(1)) / attendu, 1, delta=1e-3,
                                           msg=f"-u {unite}: {f} shows {lu.group(1)}")
                self.assertRegex(page, rf"\| +CPU time, {symbole} \|", f"-u {unite}: header")


class Tty(io.StringIO):
    def isatty(self):
        return True


class Exports(unittest.TestCase):
    """--export-json, --export-csv and --export-markdown from one run of
    --from on a results file of the simulated machine."""

    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="test-comparer-sortie-")
        self.addCleanup(shutil.rmtree, self.dossier)
        self.mesure = mesure(CHACUN, phases=True)
        self.runs = self.chemin("runs.json")
        comparer.garder(self.runs, self.mesure, argparse.Namespace(
            precision=0.01, budget=20.0, seed=3, same_output=None))

    def chemin(self, nom):
        return os.path.join(self.dossier, nom)

    def lancer(self, *options, sortie=None, environnement=None):
        sortie = sortie or io.StringIO()
        with mock.patch.dict(os.environ):
            os.environ.pop("NO_COLOR", None)
            os.environ.update(environnement or {})
            statut = comparer.principal(["--from", self.runs, *options], sortie, lambda _: None)
        self.assertEqual(statut, 0)
        return sortie.getvalue()

    def test_one_run_writes_every_export_and_still_prints(self):
        json_, csv_, md = self.chemin("r.json"), self.chemin("r.csv"), self.chemin("r.md")
        analyse_ = json.loads(self.lancer("--json", "--export-json", json_, "--export-csv", csv_,
                                          "--export-markdown", md, "-u", "nanosecond"))
        with open(json_, encoding="utf-8") as f:
            exporte = json.load(f)
        self.assertEqual(exporte["measures"]["analysis"], analyse_, "the analysis exported")
        runs = {p["key"]: len(p["runs"]) for p in exporte["programs"]}
        self.assertEqual(set(runs), {"A", "B", "C", "D", "memoire", "registres"})
        self.assertEqual(sum(runs.values()), sum(len(t) for t in self.mesure["rounds"]),
                         "not every run, the witnesses' too, in the export")
        self.assertEqual(json.loads(self.lancer("--json", "--from", json_)), analyse_,
                         "--from reads the export otherwise")
        with open(csv_, newline="", encoding="utf-8") as f:
            en_tete, *lus = list(csv.reader(f))
        attendues = ["key", "name", "command"] + [
            f"{nom}{colonne}" for nom, unite in (("cpu", "_s"), ("wall", "_s"),
                                                 ("minor_faults", ""),
                                                 ("peak_memory", "_bytes"), ("phase_read", "_s"),
                                                 ("phase_sort", "_s"))
            for colonne in (f"_median{unite}", "_ratio", "_ratio_low", "_ratio_high",
                            "_ratio_level", "_verdict")]
        self.assertEqual([c for c in attendues if c not in en_tete], [],
                         "columns missing from the CSV's header")
        for rang in lus:
            self.assertEqual(len(rang), len(en_tete),
                             f"CSV row {rang[0]}: {len(rang)} cells under {len(en_tete)} columns")
        rangs = [dict(zip(en_tete, rang)) for rang in lus]
        self.assertEqual([r["key"] for r in rangs], list("ABCD"))
        for rang, e in zip(rangs, analyse_["commands"]):
            self.assertEqual(rang["command"], comparer.texte_commande(e["command"]))
            for colonne, attendu in [
                    ("cpu_median_s", e["figures"]["cpu"]["own"]["median"]),
                    ("wall_median_s", e["figures"]["mur"]["own"]["median"]),
                    ("minor_faults_median", e["figures"]["fautes"]["own"]["median"]),
                    ("peak_memory_median_bytes", e["figures"]["memoire"]["own"]["median"]),
                    ("phase_sort_median_s", e["phases"]["sort"]["own"]["median"])]:
                self.assertIn(colonne, rang, f"no column {colonne} in the CSV")
                self.assertEqual(float(rang[colonne]), attendu, f"{e['key']}'s {colonne}")
            contre = e["figures"]["cpu"].get("against_A")
            lus = [rang.get(f"cpu_ratio{s}") for s in ("", "_low", "_high", "_level")]
            self.assertEqual([float(x) for x in lus] if contre else lus,
                             [contre["ratio"], *contre["interval"], contre["level"]]
                             if contre else ["", "", "", ""], f"{e['key']}'s CPU ratio")
            self.assertEqual(rang.get("cpu_verdict"), contre["verdict"] if contre else "")
        with open(md, encoding="utf-8") as f:
            self.assertRegex(f.read(), r"\| +CPU time, ns \|",
                             "-u does not reach --export-markdown")

    def test_the_markdown_export_is_what_the_terminal_shows_uncoloured(self):
        md = self.chemin("r.md")
        for nom, environnement, couleur in (("a terminal", {}, True),
                                            ("NO_COLOR", {"NO_COLOR": "1"}, False)):
            with self.subTest(nom):
                montre = self.lancer("--export-markdown", md, "-u", "microsecond", sortie=Tty(),
                                     environnement=environnement)
                self.assertRegex(montre, r"\| +CPU time, µs \|", f"{nom}: -u not shown")
                with open(md, encoding="utf-8") as f:
                    ecrit = f.read()
                self.assertEqual("\x1b[" in montre, couleur, f"{nom}: colours")
                self.assertEqual(re.sub(r"\x1b\[\d+m", "", montre), ecrit,
                                 f"{nom}: the export is not what the terminal shows, colours aside")
                self.assertNotIn("\x1b[", ecrit)


class RefusAvantDeMesurer(unittest.TestCase):
    """A file that cannot be written is refused in one line, before any
    run: with commands, mesurer is never called; with --from, nothing is
    written."""
    CAS = [
        ("--export-json in a missing directory", ["--export-json", "absent/r.json"],
         r"^--export-json: no directory .*/absent$"),
        ("--export-csv in a missing directory", ["--export-csv", "absent/r.csv"],
         r"^--export-csv: no directory .*/absent$"),
        ("--export-markdown in a missing directory", ["--export-markdown", "absent/r.md"],
         r"^--export-markdown: no directory .*/absent$"),
        ("two exports in one file", ["--export-csv", "r", "--export-markdown", "r"],
         r"^--export-csv and --export-markdown name one file, .*r$"),
        ("a time unit hyperfine lacks", ["-u", "minute"],
         r"^argument -u/--time-unit: invalid choice: 'minute'"),
    ]

    def test_each_is_refused_before_anything_runs(self):
        dossier = tempfile.mkdtemp(prefix="test-comparer-sortie-")
        self.addCleanup(shutil.rmtree, dossier)
        runs = os.path.join(dossier, "runs.json")
        comparer.garder(runs, mesure({"B": 1.1}), argparse.Namespace(
            precision=0.01, budget=20.0, seed=3, same_output=None))
        for nom, options, message in self.CAS:
            for mode, fin in (("commands", ["--", "true", "--", "true"]), ("--from", [])):
                with self.subTest(f"{nom}, {mode}"):
                    options_ = [os.path.join(dossier, o) if "/" in o or o == "r" else o
                                for o in options]
                    depuis = ["--from", runs] if mode == "--from" else []
                    ecrite = os.path.join(dossier, "ecrite.json")
                    with mock.patch.object(comparer, "mesurer",
                                           side_effect=AssertionError("it measured")):
                        with self.assertRaises(comparer.Erreur) as refus:
                            comparer.principal(
                                ["--temoin", "/bin/true", "--lanceur", "/bin/true", *depuis,
                                 "--export-json", ecrite, *options_, *fin],
                                io.StringIO(), lambda _: None)
                    self.assertRegex(str(refus.exception), message)
                    self.assertEqual(sorted(os.listdir(dossier)), ["runs.json"],
                                     f"{nom}: a file written")


if __name__ == "__main__":
    unittest.main()
