#!/usr/bin/env python3
"""What the walk-through (mesures/parcours.py) decides from its measures, on
made-up runs and rankings: which steps are within noise, how often a
ratio's interval holds it, which finishing touch a step takes, whether Amdahl's
prediction held, the price
of a page fault, and its schedule, plan and axis."""
import itertools
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

MESURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures")
sys.path.insert(0, MESURES)
import graphiques  # noqa: E402
import parcours  # noqa: E402


def autour(centre, ecart, n):
    """n values spread evenly over centre +- ecart (a fraction of it)."""
    return [centre * (1 + ecart * (2 * i / (n - 1) - 1)) for i in range(n)]


def runs(cpus, fautes=0, tours=None):
    """One run a round, in rounds 0, 1, ... unless `tours` names them."""
    return [{"cpu": c, "fautes": fautes, "mur": c, "tour": t}
            for c, t in zip(cpus, range(len(cpus)) if tours is None else tours)]


def croises(avant, ecart_avant, apres, ecart_apres, n):
    """Runs of two programs over n rounds, the first's fastest run in the
    round of the second's slowest: their ratios within a round spread."""
    return runs(autour(avant, ecart_avant, n)), runs(autour(apres, ecart_apres, n)[::-1])


class Changement(unittest.TestCase):
    CAS = [
        # Seven wide runs of 5-ms programs: 6.6 ms then 8.8 ms is noise.
        ("medians apart, runs that overlap", croises(6.6e-3, 0.5, 8.8e-3, 0.5, 7), parcours.BRUIT,
         "within noise ("),
        ("one program against itself", croises(5e-3, 0.1, 5e-3, 0.1, 300), parcours.BRUIT,
         "within noise ("),
        ("half the time, tight runs", croises(10e-3, 0.05, 5e-3, 0.05, 200), parcours.PLUS_RAPIDE,
         "2.00× faster ("),
        # 22.7 ms then 24.6 ms, in runs tight enough to tell.
        ("a step that is slower", croises(22.7e-3, 0.02, 24.6e-3, 0.02, 200), parcours.PLUS_LENT,
         "**slower**: 1.08× the time ("),
        # Five rounds: their whole range holds the median 15/16 of the time,
        # too seldom for a verdict, however far from 1.
        ("too few rounds for 95%", croises(10e-3, 0.05, 5e-3, 0.05, 5), parcours.INDECIS,
         "cannot tell ("),
    ]

    def test_verdict_and_what_the_table_prints(self):
        for nom, (avant, apres), attendu, debut in self.CAS:
            with self.subTest(nom):
                c = parcours.changement(avant, apres)
                self.assertEqual(c[0], attendu, f"{nom}: interval {c[2]}")
                texte = parcours.texte_changement(c)
                self.assertTrue(texte.startswith(debut), texte)
                if len(avant) < 6:
                    self.assertTrue(texte.endswith(", 93.8%)"), f"{texte}: not the level it holds")
                else:
                    self.assertNotIn("%", texte)
                if attendu == parcours.BRUIT:
                    self.assertNotIn("×", texte)

    def test_a_verdict_agrees_with_its_interval_as_printed(self):
        """A bound on one side of 1 never reads 1.00: the digits widen."""
        cas = [  # (change, what the table prints)
            ((parcours.PLUS_RAPIDE, 1.02, (1.0004, 1.05), 0.95), "1.0200× faster (1.0004–1.0500)"),
            ((parcours.PLUS_RAPIDE, 1.02, (1.004, 1.05), 0.95), "1.020× faster (1.004–1.050)"),
            ((parcours.PLUS_RAPIDE, 1.02, (1.01, 1.05), 0.9375), "1.02× faster (1.01–1.05, 93.8%)"),
            ((parcours.PLUS_LENT, 0.98, (0.95, 0.9996), 0.95),
             "**slower**: 1.0204× the time (1.0004–1.0526)"),
            ((parcours.BRUIT, 1.01, (0.9996, 1.03), 0.95), "within noise (0.9996–1.0300)"),
            ((parcours.BRUIT, 1.01, (1.0, 1.03), 0.95), "within noise (1.00–1.03)"),
            ((parcours.BRUIT, 0.99, (0.97, 1.0), 0.95), "within noise (0.97–1.00)"),
        ]
        for c, attendu in cas:
            with self.subTest(c=c):
                self.assertEqual(parcours.texte_changement(c), attendu)
        hasard = random.Random(5)
        for _ in range(2000):
            bas = 1 + hasard.choice([-1, 1]) * 10 ** hasard.uniform(-7, -1)
            c = parcours.changement(*croises(1e-2, 0.001, 1e-2 / bas, 0.001, 9))
            texte = parcours.texte_changement(c)
            lu = [float(x) for x in texte.split("(")[1].split(")")[0].split(",")[0].split("–")]
            tient_1 = lu[0] <= 1 <= lu[1]
            self.assertEqual(tient_1, c[0] == parcours.BRUIT,
                             f"{c[0]} beside the interval printed {texte}")

    def test_a_target_and_a_prediction_read_as_judged(self):
        self.assertEqual(parcours.texte_objectif(0.52, (0.5004, 0.55), 0.95, 0.5),
                         "**0.5200×** (0.5004–0.5500)")
        self.assertEqual(parcours.objectif_atteint((0.5004, 0.55), 0.5), "**no**")
        self.assertEqual(parcours.texte_objectif(0.48, (0.45, 0.5004), 0.95, 0.5),
                         "**0.4800×** (0.4500–0.5004)")
        self.assertEqual(parcours.verdict_amdahl(0.9996e-2, autour(1e-2, 1e-5, 41)),
                         "0.04% above it")

    def test_a_median_s_interval_says_its_level_below_six_runs(self):
        for n, attendu in [(4, "10.0 ms (9.9–10.1, 87.5%)"), (5, "10.0 ms (9.9–10.1, 93.8%)"),
                           (6, "10.0 ms (9.9–10.1)")]:
            with self.subTest(runs=n):
                self.assertEqual(parcours.texte_mesure(runs(autour(1e-2, 0.01, n))), attendu)

    def test_a_step_within_noise_keeps_its_own_speed_up_since_banque(self):
        avant, apres = croises(5e-3, 0.1, 5e-3, 0.1, 300)
        banque = runs([2 * x["cpu"] for x in apres])
        c, contre, depuis = parcours.colonnes_changement(banque, avant, apres)
        self.assertEqual(c[0], parcours.BRUIT, contre)
        self.assertEqual(depuis, "2.0× (2.0–2.0)",
                         "a step within noise of the one before lost its own speed-up since banque")

    def test_a_ratio_is_taken_within_each_round(self):
        # The machine slows by up to half from round to round, and both
        # programs with it; the step ran in the slowest rounds only.  Its
        # ratio in each of them is 1.2 all the same.
        derive = autour(1.25, 0.2, 101)
        avant = runs([2.4e-3 * f for f in derive])
        apres = runs([2e-3 * f for f in derive[60:]], tours=range(60, 101))
        for nom, rapport, (bas, haut) in (("changement", *parcours.changement(avant, apres)[1:3]),
                                          ("rapport_median", *parcours.rapport_median(avant, apres)[:2])):
            with self.subTest(nom):
                self.assertAlmostEqual(rapport, 1.2, places=9,
                                       msg=f"{nom}: the ratio is not taken within each round")
                self.assertLess(haut - bas, 1e-9, f"{nom}: the interval is not over the rounds' ratios")

    def test_the_interval_holds_the_ratio_as_often_as_it_says(self):
        # Over a machine that drifts by half from round to round, a true
        # ratio of 1.2; (rounds, level the interval holds).
        hasard = random.Random(5)
        tirages = 2000
        for n, niveau in ((5, 15 / 16), (10, 0.95), (25, 0.95)):
            with self.subTest(rounds=n):
                tient = 0
                for _ in range(tirages):
                    derive = [hasard.uniform(1.0, 1.5) for _ in range(n)]
                    c = parcours.changement(
                        runs([1.2e-3 * f * math.exp(hasard.gauss(0, 0.02)) for f in derive]),
                        runs([1e-3 * f * math.exp(hasard.gauss(0, 0.02)) for f in derive]))
                    tient += c[2][0] <= 1.2 <= c[2][1]
                self.assertAlmostEqual(tient / tirages, niveau, delta=0.02,
                                       msg=f"the interval holds the ratio {tient / tirages:.3f} of "
                                           f"the time over {n} rounds, not {niveau:.3f}")
                self.assertEqual(c[3], niveau, "the level printed is not the one the interval holds")


class Finitions(unittest.TestCase):
    def test_the_largest_measured_gain_is_taken_and_a_close_second_is_flagged(self):
        CAS = [
            ("clear winner", {"bloc": (1.20, (1.18, 1.22), 0.95), "format": (1.10, (1.09, 1.11), 0.95)},
             "bloc", False),
            ("the model's favourite measured less",
             {"format": (1.05, (1.04, 1.06), 0.95), "statique": (1.09, (1.08, 1.10), 0.95)},
             "statique", False),
            ("runner-up's interval reaches the winner",
             {"bloc": (1.10, (1.08, 1.12), 0.95), "format": (1.09, (1.07, 1.11), 0.95)}, "bloc", True),
            ("one candidate", {"ecriture": (1.01, (0.99, 1.02), 0.95)}, "ecriture", False),
        ]
        for nom, gains, choisi, serre in CAS:
            with self.subTest(nom):
                self.assertEqual(parcours.choisir(gains), (choisi, serre))

    def test_amdahl_held_only_where_the_interval_holds_the_prediction(self):
        cpu = autour(1e-2, 0.01, 41)
        for nom, prevu, attendu in [("inside", 1.001e-2, "held"), ("measured slower", 0.9e-2, "11.1% above it"),
                                    ("measured faster", 1.1e-2, "9.1% below it")]:
            with self.subTest(nom):
                self.assertEqual(parcours.verdict_amdahl(prevu, cpu), attendu)

    def test_the_build_lists_every_set_once_by_its_hot_spots(self):
        with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
            f.write("ordre\tmasque\tpoints\tprogramme\n"
                    "finition\t1\tcopies\t/b/banque_finition_1\n"
                    "finition\t3\tcopies,index\t/b/banque_finition_3\n"
                    "gprof\t2\tpaires\t/b/banque_gprof_2\n")
        try:
            liste = parcours.lire_a_la_demande(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(liste[("finition", frozenset({"index", "copies"}))], "/b/banque_finition_3")
        self.assertEqual(parcours.points_a_la_demande(liste, "finition"), ["copies", "index"])
        self.assertEqual(parcours.points_a_la_demande(liste, "gprof"), ["paires"])


class PrixFaute(unittest.TestCase):
    def test_the_program_says_how_many_fresh_pages(self):
        self.assertEqual(parcours.lire_pages_neuves("Pages neuves : 20000\n"), 20000)
        for texte in ("", "Pages neuves : \n", "20000\n"):
            with self.subTest(texte=texte), self.assertRaises(ValueError):
                parcours.lire_pages_neuves(texte)

    def test_price_is_the_extra_time_over_the_extra_faults(self):
        # 20 000 faults at 1.5 us each over a run of 1 ms.
        neuves = runs(autour(31e-3, 0.03, 60), 20077)
        aucune = runs(autour(1e-3, 0.03, 60), 78)
        prix = parcours.prix_faute_de(neuves, aucune, 19999)
        self.assertAlmostEqual(prix["prix"], 1.5, places=2)
        bas, haut = prix["intervalle"]
        self.assertTrue(1.4 < bas < 1.5 < haut < 1.6, prix["intervalle"])

    def test_no_price_from_faults_that_are_not_one_a_page_nor_from_noise(self):
        cas = [
            # Huge pages: 40 faults for 20 000 pages.
            ("not one fault a page", runs(autour(5e-3, 0.03, 30), 117), runs(autour(1e-3, 0.03, 30), 77)),
            ("noise", runs(autour(1e-3, 0.3, 30), 20077), runs(autour(1e-3, 0.3, 30), 78)),
        ]
        for message, neuves, aucune in cas:
            with self.subTest(message), self.assertRaisesRegex(ValueError, message):
                parcours.prix_faute_de(neuves, aucune, 19999)


class Objectifs(unittest.TestCase):
    def test_a_target_is_judged_by_the_whole_interval(self):
        cas = [
            ("whole interval under", (1.10, 1.14), "yes"),
            ("upper end on the target", (1.10, 1.15), "yes"),
            ("whole interval over", (1.16, 1.20), "**no**"),
            # A ratio a few hundredths from its target, over too few rounds.
            ("interval across the target", (1.12, 1.19), "within noise"),
        ]
        for nom, intervalle, attendu in cas:
            with self.subTest(nom):
                self.assertEqual(parcours.objectif_atteint(intervalle, 1.15), attendu)


class CalendrierEtAxe(unittest.TestCase):
    def test_each_program_runs_as_planned_spread_over_the_rounds(self):
        tours = {"lent": 3, "moyen": 40, "voisin": 41, "rapide": 300}
        rondes = parcours.calendrier(tours, random.Random(1))
        self.assertEqual(len(rondes), 300)
        for p, n in tours.items():
            self.assertEqual(sum(r.count(p) for r in rondes), n, p)
            # Its share of its runs in each quarter of the rounds, within two.
            for q in range(4):
                dans = sum(r.count(p) for r in rondes[75 * q:75 * (q + 1)])
                self.assertLessEqual(abs(dans - n / 4), 2, f"{p}: {dans} runs in quarter {q + 1}")
        for a in tours:
            for b in tours:
                ensemble = sum(a in r and b in r for r in rondes)
                self.assertEqual(ensemble, min(tours[a], tours[b]),
                                 f"{a} and {b} share {ensemble} rounds")

    def test_the_plan_gives_each_pair_the_rounds_it_needs_together(self):
        # A chain of programs on a machine that drifts by a quarter either
        # way: (name, CPU seconds, spread of a run).  lent's pair with p0
        # needs more rounds than lent's budget holds; p0 against p1 never
        # moves; the others' ratios spread by about 3%.
        chaine = [("lent", 1.0, 0.05), ("p0", 20e-3, 0), ("p1", 10e-3, 0), ("p2", 9.5e-3, 0.03),
                  ("p3", 5e-3, 0.01)]
        hasard, courses = random.Random(3), [0]

        def mesurer(commande, _dossier, _horloge, coeur=None, _phases=None, _lanceur=None):
            if commande[0] == "temoin":
                return {"mur": 0.03, "cpu": 0.03}
            _, cpu, ecart = next(c for c in chaine if c[0] == commande[0])
            courses[0] += 1
            cpu *= (1 + 0.25 * math.sin(courses[0] / 300)) * (1 + ecart * hasard.gauss(0, 1))
            return {"mur": cpu, "cpu": cpu, "fautes": 0}

        noms = [c[0] for c in chaine]
        paires = list(zip(noms, noms[1:]))
        precision, budget, pilote = 0.0025, 40, 20
        with tempfile.TemporaryDirectory() as racine, \
                mock.patch.object(parcours.coureur, "mesurer", mesurer), \
                mock.patch.object(parcours.coureur, "coeurs", lambda: [0]):
            m = parcours.calmes_seuls(parcours.chronometrer_planifie(
                noms, lambda p: parcours.planifier(p, paires, precision, budget, pilote), racine,
                pilote, "temoin"))
        for p in noms:
            tours = [x["tour"] for x in m[p]]
            self.assertEqual(len(set(tours)), len(tours), f"{p}: a round number names two rounds")
        # lent's own median, within +-2%, may take it past its budget, up
        # to three times; p0 never runs more than its pair with lent can use.
        self.assertLessEqual(len(m["lent"]), 3 * budget, "lent ran past three times its budget")
        self.assertGreater(len(m["lent"]), budget,
                           "lent's own median, spread by 5%, was left to its pairs' budget")
        self.assertLessEqual(len(m["p0"]), max(len(m["lent"]), pilote),
                             "p0 ran more than any of its pairs can use")
        # The pilot only estimates the spread: within three times the
        # precision, where the pilot's rounds alone give some seven times.
        for a, b in paires[2:]:
            rapport, intervalle, _ = parcours.rapport_median(m[a], m[b])
            self.assertLess(parcours.precision_atteinte(rapport, intervalle), 3 * precision,
                            f"{a} against {b}: {len(m[a])} and {len(m[b])} runs")

    def test_a_run_beside_a_slow_witness_is_set_aside_and_kept_in_the_file(self):
        # The witness that follows b's run of round 3 (b's fifth run, after
        # its warm-up) runs slow: that run is set aside, whatever its time.
        faits = {"a": 0, "b": 0}

        def mesurer(commande, _dossier, _horloge, coeur=None, _phases=None, _lanceur=None):
            if commande[0] != "temoin":
                faits[commande[0]] += 1
                faits["dernier"] = commande[0]
                return {"mur": 0.01, "cpu": 0.01}
            lent = faits.pop("dernier", None) == "b" and faits["b"] == 5
            return {"mur": 0.05, "cpu": 0.050 if lent else 0.032}
        with tempfile.TemporaryDirectory() as racine, \
                mock.patch.object(parcours.coureur, "mesurer", mesurer), \
                mock.patch.object(parcours.coureur, "coeurs", lambda: [0]):
            tous = parcours.runs_des_rondes(parcours.chronometrer({"a": 8, "b": 8}, "temoin",
                                                                  racine, parcours.coureur.Salle()))
        calmes = parcours.calmes_seuls(tous)
        self.assertEqual([r["tour"] for r in tous["b"] if not r["calme"]], [3],
                         "the run before the slow witness is not the one set aside")
        self.assertEqual([r["tour"] for r in calmes["b"]], [0, 1, 2, 4, 5, 6, 7],
                         "a run beside a slow witness counts among the quiet runs")
        self.assertEqual(len(tous["b"]), 8, "the file loses the run set aside")
        self.assertNotIn("memoire", calmes, "the witness counts as a program")

    def test_the_log_axis_holds_every_value(self):
        for bas, haut in ((2.3, 1234.0), (0.9, 1.1), (5.0, 5.0), (1.0, 1000.0), (0.0042, 0.31)):
            with self.subTest(bas=bas, haut=haut):
                marques = graphiques.graduations_log(bas, haut)
                self.assertLessEqual(marques[0], bas)
                self.assertGreaterEqual(marques[-1], haut)
                self.assertEqual(marques, sorted(marques))


class ToutLeParcours(unittest.TestCase):
    """The whole walk-through on a made-up machine, where each program's CPU
    time is banque's less what its hot spots replaced save: the late steps
    come in the order of their gains, whatever the model says, and the
    detour in the order gprof gives."""
    GAINS = {"recursion": 0.5, "paires": 0.2, "copies": 0.002, "bloc": 0.005}
    BASE = 1.0

    def setUp(self):
        self.dossier = tempfile.TemporaryDirectory()
        self.addCleanup(self.dossier.cleanup)
        d = self.dossier.name
        self.points = {}

        def programme(nom, points):
            chemin = os.path.join(d, nom)
            self.points[chemin] = frozenset(points)
            return chemin

        algorithmes = ["recursion", "paires"]
        lignes = ["ordre\tetape\tpoint\tprogramme", f"0\t0\t-\t{programme('banque', [])}"]
        for k in (1, 2):
            lignes.append(f"callgrind\t{k}\t{algorithmes[k - 1]}\t"
                          f"{programme(f'banque_etape_{k}', algorithmes[:k])}")
        lignes.append(f"rapide\t-\t-\t{programme('banque_rapide', algorithmes + ['copies', 'bloc'])}")
        lignes.append(f"plancher\t-\t-\t{programme('banque_plancher', list(self.GAINS))}")
        self.etapes = os.path.join(d, "etapes.tsv")
        with open(self.etapes, "w") as f:
            f.write("\n".join(lignes) + "\n")
        lignes = ["ordre\tmasque\tpoints\tprogramme"]
        for masque, points in ((1, ["copies"]), (2, ["bloc"])):
            lignes.append(f"finition\t{masque}\t{','.join(points)}\t"
                          f"{programme(f'banque_finition_{masque}', algorithmes + points)}")
        for masque, points in ((1, ["recursion"]), (2, ["paires"]), (3, algorithmes)):
            lignes.append(f"gprof\t{masque}\t{','.join(points)}\t"
                          f"{programme(f'banque_gprof_{masque}', points)}")
        self.a_la_demande = os.path.join(d, "a_la_demande.tsv")
        with open(self.a_la_demande, "w") as f:
            f.write("\n".join(lignes) + "\n")

    def cpu(self, chemin):
        return self.BASE - sum(self.GAINS[p] for p in self.points[chemin])

    def profil(self, chemin, _racine):
        # The model prices copies far above the block, which saves more.
        naifs = {"recursion": 4e9, "paires": 1e9, "copies": 1e6}
        inclusif = {f: n for p, n in naifs.items() if p not in self.points[chemin]
                    for f in parcours.FONCTIONS[p]}
        return {"inclusif": inclusif, "propre": dict(inclusif), "objets": {},
                "total": sum(naifs.values()) + 1e6}

    def test_late_steps_follow_the_measured_gains_and_the_detour_gprof(self):
        hasard = random.Random(3)
        construits = []
        prix = {"faute": 1.0, "instruction": 1e-3,
                "mesure_faute": {"prix": 1.0, "intervalle": (0.9, 1.1), "pages": 100, "tours": 10}}
        sortie = os.path.join(self.dossier.name, "sortie")
        def mesurer(c, _d, _h, coeur=None, _phases=None, _lanceur=None):
            if c[0] == "/bin/true":
                return {"mur": 0.03, "cpu": 0.03, "fautes": 0}
            return {"mur": self.cpu(c[0]), "fautes": 0,
                    "cpu": self.cpu(c[0]) * (1 + hasard.gauss(0, 0.002))}
        with mock.patch.object(parcours.coureur, "mesurer", mesurer), \
                mock.patch.object(parcours.coureur, "coeurs", lambda: [0]), \
                mock.patch.multiple(
                parcours,
                profil_callgrind=self.profil, fautes_perf=lambda *_: None,
                part_du_noyau=lambda *_a, **_k: None, memoire_max=lambda *_: 2000,
                mesurer_les_prix=lambda *_a, **_k: prix, verifier_sorties=lambda *_: "ff68d260a7a58441",
                construire=lambda programmes, _c: construits.extend(programmes),
                ordre_gprof=lambda *_: {"paires": 0.6, "recursion": 0.1}), \
                mock.patch.object(sys, "argv", [
                    "parcours.py", self.etapes, "banque_prof", sortie, "--prix-faute", "prix_faute",
                    "--a-la-demande", self.a_la_demande, "--budget", "0.5", "--pilote", "6",
                    "--temoin", "/bin/true"]), \
                mock.patch("shutil.which", return_value="/usr/bin/outil"), \
                mock.patch("builtins.print"):
            parcours.main()
        with open(os.path.join(sortie, "walkthrough.md")) as f:
            page = f.read()
        taken = [ligne.split("|")[1].strip() for ligne in page.splitlines()
                 if ligne.startswith("| step ") and "**yes**" in ligne]
        self.assertEqual(taken, ["step 3: bloc", "step 4: copies"],
                         "the late steps do not follow the measured gains")
        self.assertIn("the model ranked copies first, the measurement bloc", page)
        detour = [ligne.split("|")[1].strip() for ligne in page.splitlines() if ligne.startswith("| gprof: ")]
        self.assertEqual(detour, ["gprof: banque", "gprof: paires", "gprof: recursion"])
        self.assertEqual([os.path.basename(p) for p in construits],
                         ["banque_finition_1", "banque_finition_2", "banque_gprof_2", "banque_gprof_3"])
        self.assertRegex(page, r"the 0 of \d+ runs beside a witness that ran slow",
                         "the page does not say how many runs were set aside")
        for ligne in ("| naive | `banque` |", "| every fix | `banque_rapide` |", "| the floor |"):
            self.assertIn(ligne, page)


class Sorties(unittest.TestCase):
    def test_a_program_without_banque_s_report_is_refused_in_every_order(self):
        """Stand-in programs that print the same summary: the faulty one is
        named wherever it comes, after the reference or after another that
        left its report."""
        textes = {"bon": "printf 'r' > rapport.txt", "bon2": "printf 'r' > rapport.txt",
                  "muet": "true", "faux": "printf 'x' > rapport.txt"}
        cas = [("muet", "muet writes no rapport.txt"),
               ("faux", "not the same outputs as banque:\n  faux: rapport.txt differs")]
        with tempfile.TemporaryDirectory() as racine:
            chemins = {}
            for nom, texte in textes.items():
                chemins[nom] = os.path.join(racine, nom)
                with open(chemins[nom], "w") as f:
                    f.write(f"#!/bin/sh\necho 'Empreinte : 0'\n{texte}\n")
                os.chmod(chemins[nom], 0o755)
            self.assertEqual(parcours.verifier_sorties([chemins["bon2"]], chemins["bon"], racine),
                             "0")
            for fautif, message in cas:
                for ordre in itertools.permutations([fautif, "bon", "bon2"]):
                    with self.subTest(ordre=ordre):
                        with self.assertRaises(parcours.Echec, msg=f"{fautif} passed") as e:
                            parcours.verifier_sorties([chemins[n] for n in ordre], chemins["bon"],
                                                      racine)
                        self.assertEqual(str(e.exception), message)


class Echecs(unittest.TestCase):
    """A failure told in one line, in the name of the tool the user ran:
    gain.py, which essai runs, borrows the walk-through's helpers."""
    CAS = [
        # /bin/true stands in for the witness.
        ("gain.py on a program that fails", ["gain.py", "/bin/false", "/bin/true", "--tours", "2",
                                             "--temoin", "/bin/true"],
         None, r"^gain: cannot time the programs: /bin/false exited with status 1\n$"),
        ("gain.py on a program that is not there",
         ["gain.py", "/bin/true", "/absent", "--temoin", "/bin/true"], None,
         r"^gain: cannot run /absent: No such file or directory\n$"),
        ("gain.py without its witness", ["gain.py", "/bin/true", "/bin/true"], None,
         r"^gain: no witness program at /bin/temoin: give --temoin PATH \(the build's temoin\)\n$"),
        ("gain.py with one program", ["gain.py", "/bin/true"], None,
         r"^gain: the following arguments are required: apres \(usage: .*\)\n$"),
        ("the walk-through without its tools",
         ["parcours.py", "etapes.tsv", "banque_prof", "sortie", "--prix-faute", "prix_faute",
          "--a-la-demande", "a_la_demande.tsv", "--temoin", "/bin/true"], "",
         r"^walkthrough: FAILED: valgrind is not installed "
         r"\(apt-get install valgrind binutils\)\n$"),
    ]

    def test_each_failure_is_one_line_in_its_tool_s_name(self):
        with tempfile.TemporaryDirectory() as dossier:
            for nom, (script, *arguments), chemins, message in self.CAS:
                with self.subTest(nom):
                    environnement = dict(os.environ) if chemins is None else \
                        dict(os.environ, PATH=chemins)
                    r = subprocess.run([sys.executable, os.path.join(MESURES, script), *arguments],
                                       cwd=dossier, env=environnement, capture_output=True,
                                       text=True, timeout=30, check=False)
                    self.assertNotEqual(r.returncode, 0, nom)
                    self.assertEqual(r.stdout, "", nom)
                    self.assertRegex(r.stderr, message)


if __name__ == "__main__":
    unittest.main()
