#!/usr/bin/env python3
"""What the truth table (mesures/verite.py) makes of its figures: each
tool's share of a hot spot, the order it gives, the intervals and the noisy
spells of the timed rounds, on made-up profiles and runs."""
import contextlib
import io
import itertools
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import coureur  # noqa: E402
import estimateurs  # noqa: E402
import plan  # noqa: E402
import resultats  # noqa: E402
import verite  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine_simulee  # noqa: E402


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

    def test_a_tool_is_graded_against_the_tighter_witness(self):
        # The recursion is a phase of its own: the clock grades it, however
        # far the one-out share lies; the appended lines share the report's
        # phase: the one-out share grades them.
        un, horloge_ = {"recursion": 0.52, "ajout": 0.08}, {"recursion": 0.58, "ajout": 0.02}
        etalons = verite.etalons(un, {"recursion": (0.46, 0.58), "ajout": (0.07, 0.09)},
                                 horloge_, {"recursion": (0.579, 0.581), "ajout": (0.01, 0.03)})
        erreur, bruit, _, _ = verite.note(etalons, {"recursion": 58.0, "ajout": 8.0})
        self.assertAlmostEqual(erreur, 0.0, msg="a tool that matches the tighter witnesses is marked off")
        self.assertAlmostEqual(bruit, (0.1 + 1.0) / 2, msg="the witnesses' half-widths")
        self.assertEqual(verite.texte_erreur(0.4, 0.55), "0.4 pts, within the truth's own ±0.6")
        self.assertEqual(verite.texte_erreur(0.6, 0.55), "0.6 pts")


def experience(hasard, parts, n, bruit=0.03, episode=0.10, etirement=0.25, derive=0.0):
    """n synthetic rounds of banque_aligne (BASES_PAR_TOUR times), one one-out
    program per share and banque_hors_tout, each between runs of the memory
    witness, with the noise of a shared machine: every run off by a few
    percent, and one in ten caught in a spell that stretches it and the
    witnesses beside it by up to a quarter; with `derive`, each round's
    runs off together by that much more, as the machine's state of the
    moment moves them.  The base's phases hold the known shares exactly,
    before the noise.  Every run says its round."""
    du_tour = 1.0

    def facteur():
        f = du_tour * math.exp(hasard.gauss(0, bruit))
        return f * (1 + hasard.uniform(0.1, etirement)) if hasard.random() < episode else f

    def base():
        f = facteur()
        phases = {verite.PHASES[p]: s * f for p, s in parts.items() if p != "ajout"}
        phases["rapport"] = (parts.get("ajout", 0.0) + 0.05) * f
        return {"cpu": f, "phases": phases}, f

    def hors(p):
        f = facteur()
        return {"cpu": (1.0 - parts[p]) * f, "phases": {"rapport": 0.05 * f}}, f

    def tout():
        f = facteur()
        return {"cpu": (1.0 - sum(parts.values())) * f}, f

    tours = []
    for k in range(n):
        du_tour = math.exp(hasard.gauss(0, derive))
        courses = [("aligne", base) for _ in range(verite.BASES_PAR_TOUR)] + \
            [(p, lambda p=p: hors(p)) for p in parts]
        courses.append(("tout", tout))
        hasard.shuffle(courses)
        tour = [("memoire", {"cpu": 0.05 * du_tour})]
        for cle, faire in courses:
            run, f = faire()
            tour[-1][1]["cpu"] = max(tour[-1][1]["cpu"], 0.05 * f)
            tour += [(cle, run), ("memoire", {"cpu": 0.05 * f})]
        for _, run in tour:
            run["tour"] = k + 1
        tours.append(tour)
    return tours


class Statistiques(unittest.TestCase):
    PARTS = {"recursion": 0.52, "paires": 0.17, "ajout": 0.08, "tri": 0.01}

    def test_the_interval_covers_the_known_share_in_nine_experiments_of_ten(self):
        # Twenty rounds, and ten, about what a one-out program gets: a
        # bootstrap of ten runs' median would hold the share less often.
        hasard = random.Random(2013)
        for tours in (20, 10):
            couverts, essais = 0, 0
            for _ in range(200):
                series = coureur.series_calmes(experience(hasard, self.PARTS, tours))
                for p, vraie in self.PARTS.items():
                    bas, haut = verite.intervalle_hors({c: series[c] for c in ("aligne", p)}, p)
                    couverts += bas <= vraie <= haut
                    essais += 1
            self.assertGreaterEqual(couverts / essais, 0.90,
                                    f"over {tours} rounds, the 95% interval held the known share "
                                    f"in {couverts} of {essais}")

    def test_a_share_is_paired_with_the_base_of_its_round(self):
        # Each round's runs off together by 3%, each run by 0.1% alone, each
        # program in one layout a round, and each one-out
        # program's runs of every other round set aside: a share compared
        # with the base of its own rounds is known to a fifth of a point,
        # and so are its interval and, if a draw keeps each run with its
        # round's base, the sum's.  Medians over all the base's runs, or a
        # base whose layouts are drawn apart from the rounds, carry the
        # rounds' spread.
        series = coureur.series_calmes(experience(random.Random(5), self.PARTS, 16, bruit=0.001,
                                                 episode=0, derive=0.03))
        for k, p in enumerate(self.PARTS):
            series[p] = [r for r in series[p] if (r["tour"] + k) % 2]
        for cle, runs in series.items():
            for r in runs:
                r["executable"] = f"{cle}_{r['tour'] % 16}"
        for p, temoins in verite.parts_et_intervalles(series, list(self.PARTS), 300).items():
            vraie = self.PARTS[p]
            part, (bas, haut) = temoins["hors"]
            self.assertAlmostEqual(part, vraie, delta=0.002,
                                   msg=f"{p}: the share is not paired with its round's base")
            self.assertTrue(bas <= vraie <= haut and haut - bas < 0.006,
                            f"{p}: {vraie} against the interval ({bas}, {haut})")
        bas, haut = verite.fermeture(series, list(self.PARTS))[1]
        self.assertLess(haut - bas, 0.012, "the sum's draws part runs from their round's base")

    def test_a_disagreement_is_traced_to_the_phases_of_the_same_rounds(self):
        # The machine 3% faster or slower from round to round; the one-out
        # program saves phase b exactly and ran in the even rounds only.
        hasard = random.Random(9)
        series = {"aligne": [], "b": []}
        for t in range(1, 13):
            g = math.exp(hasard.gauss(0, 0.03))
            for _ in range(2):
                series["aligne"].append({"tour": t, "cpu": 1.0 * g,
                                         "phases": {"a": 0.5 * g, "b": 0.3 * g}})
            if t % 2 == 0:
                series["b"].append({"tour": t, "cpu": 0.7 * g, "phases": {"a": 0.5 * g, "b": 0.0}})
        ecarts = verite.causes(series, "b")
        for phase, attendu in (("b", 0.3), ("a", 0.0), ("(outside main)", 0.0)):
            self.assertAlmostEqual(ecarts[phase], attendu, places=9,
                                   msg=f"phase {phase}: runs set against other rounds' base")

    def test_the_interval_holds_what_the_layouts_drawn_could_have_been(self):
        # Four layouts of each program, each a percent off at random, eight
        # runs of each: resampling the runs alone would make the layouts'
        # luck look like a measured fact (about 6 intervals in 10 hold the
        # share).  Four layouts are few, so a bootstrap over them is a little
        # narrow: 85%, not 90.
        hasard = random.Random(4)
        couverts = 0
        for _ in range(200):
            series = {}
            for cle, duree in (("aligne", 1.0), ("paires", 0.7)):
                series[cle] = [{"cpu": duree * decalage * math.exp(hasard.gauss(0, 0.005)),
                                "executable": f"{cle}_{k}"}
                               for k, decalage in enumerate(math.exp(hasard.gauss(0, 0.01))
                                                            for _ in range(4))
                               for _ in range(8)]
            bas, haut = estimateurs.intervalle_tire(series, lambda s: verite.part_hors(s, "paires"),
                                               tirages=300, graine=hasard.randrange(1 << 30))
            couverts += bas <= 0.3 <= haut
        self.assertGreaterEqual(couverts, 170, f"the interval held the share in {couverts} of 200")

    def test_both_witnesses_read_the_known_shares_and_the_report_less_its_twin(self):
        series = coureur.series_calmes(experience(random.Random(1), self.PARTS, 9, bruit=0,
                                                 episode=0))
        for p, vraie in self.PARTS.items():
            self.assertAlmostEqual(verite.part_horloge(series, p), vraie, msg=p)
            self.assertAlmostEqual(verite.part_hors(series, p), vraie, msg=p)
        self.assertAlmostEqual(verite.gain_tout(series), sum(self.PARTS.values()))

    def test_a_table_closes_only_when_its_shares_add_up_to_the_whole_gain(self):
        hasard = random.Random(7)
        cas = [  # (shares, gain of all at once, refused because)
            ({"recursion": 0.52, "paires": 0.17, "ajout": 0.08}, 0.77, None),
            ({"recursion": 0.72, "paires": 0.37, "ajout": 0.10}, 0.95, "more than the whole"),
            ({"recursion": 0.52, "paires": 0.17, "ajout": 0.08}, 0.60, "a difference of +17"),
            ({"recursion": 0.52, "paires": 0.17, "ajout": 0.08}, 0.75, "a difference of +1."),
        ]

        def runs(t):
            return [{"cpu": t * math.exp(hasard.gauss(0, 0.003))} for _ in range(30)]
        for parts, gain, raison in cas:
            series = {"aligne": runs(1.0), "tout": runs(1.0 - gain),
                      **{p: runs(1.0 - s) for p, s in parts.items()}}
            refus = verite.fermeture(series, list(parts))[6]
            if raison is None:
                self.assertIsNone(refus, f"shares {parts} against {gain}")
            else:
                self.assertIsNotNone(refus, f"shares {parts} against {gain} were accepted")
                self.assertIn(raison, refus)

    def test_the_closure_judges_only_where_its_level_was_shown(self):
        cas = [  # (pairs of layouts, refusal, the sum's interval, noisy run, judgement)
            (1, "a difference of +5.0 points", (0.9, 1.0), False, "not judged"),
            (1, None, (0.9, 1.0), False, "not judged"),
            (verite.PAIRES_FERMETURE, "a difference of +5.0 points", (0.9, 1.0), False, "refused"),
            (6, "more than the whole run", (1.01, 1.1), True, "refused"),
            (6, "a difference of +5.0 points", (0.9, 1.0), True, None),
            (6, None, (0.9, 1.0), False, None),
        ]
        for paires, refus, i_somme, bruyant, attendu in cas:
            series = {c: [{"cpu": 1.0, "tour": t, "executable": f"{c}{t}"} for t in range(paires)]
                      for c in ("aligne", "tout", "tri")}
            with self.subTest(paires=paires, refus=refus, bruyant=bruyant):
                self.assertEqual(verite.jugement_fermeture(series, ["tri"], refus, i_somme, bruyant),
                                 attendu)

    def test_a_run_is_set_aside_when_a_witness_beside_it_stretched(self):
        def tour(*temoins):
            t = [("memoire", {"cpu": temoins[0]})]
            for k, m in enumerate(temoins[1:]):
                t += [(f"p{k}", {"cpu": 1.0}), ("memoire", {"cpu": m})]
            return t
        calme = [tour(0.050, 0.051, 0.050, 0.049) for _ in range(4)]
        cas = [  # (witnesses, the runs between them kept)
            (tour(0.050, 0.062, 0.050, 0.050), [False, False, True]),
            (tour(0.052, 0.051, 0.054, 0.050), [True, True, True]),
            (tour(0.050, 0.050, 0.050, 0.070), [True, True, False]),
        ]
        for t, attendu in cas:
            drapeaux = coureur.calmes(calme + [t])
            self.assertEqual([d for (c, _), d in zip(t, drapeaux[-1]) if c != "memoire"],
                             attendu, t)
            self.assertTrue(all(all(d) for d in drapeaux[:-1]))

    def test_a_run_between_quiet_witnesses_is_kept_whatever_its_own_time(self):
        # A program with two speeds, by layout: its slow runs are its own
        # law, not a spell, and cutting them would bias its share.
        temps = [0.90, 0.91, 0.90, 0.97, 0.91, 0.90, 0.97, 0.98, 0.91, 0.97]
        t = [("memoire", {"cpu": 0.030})]
        for cpu in temps:
            t += [("aligne", {"cpu": cpu}), ("memoire", {"cpu": 0.030})]
        gardes = [d for (c, _), d in zip(t, coureur.calmes([t])[0]) if c == "aligne"]
        self.assertEqual(gardes, [True] * len(temps),
                         "runs beside quiet witnesses were set aside on their own time")

    def test_a_spell_that_lasts_most_of_the_run_is_still_told(self):
        # Measured on a shared machine: the memory witness at 30-33 ms when
        # quiet and 44-60 ms in a spell that held for most of the rounds.
        hasard = random.Random(3)
        temoins = [hasard.uniform(0.030, 0.033) if k % 10 < 3 else hasard.uniform(0.044, 0.060)
                   for k in range(41)]
        t = [("memoire", {"cpu": temoins[0]})]
        for m in temoins[1:]:
            t += [("p", {"cpu": 1.0}), ("memoire", {"cpu": m})]
        drapeaux = coureur.calmes([t])[0]
        for (c, r), d in zip(t, drapeaux):
            if c == "memoire":
                self.assertEqual(d, r["cpu"] < 0.040, r)

    def test_every_timed_run_is_held_on_the_one_measuring_core(self):
        # Cores of a shared machine differ; a run that lands on either at
        # random turns that difference into noise.
        with tempfile.TemporaryDirectory() as dossier:
            chemin = os.path.join(dossier, "statut")
            for _ in range(3):
                with open(chemin, "w") as sortie:
                    coureur.executer_mesure(["cat", "/proc/self/status"], dossier, sortie)
                with open(chemin) as f:
                    permis = [ligne.split()[1] for ligne in f if ligne.startswith("Cpus_allowed_list")]
                self.assertEqual(permis, [str(coureur.COEUR_DE_MESURE)])

    def test_a_program_that_left_early_is_compared_with_the_base_of_its_rounds(self):
        # The machine a percent slower in the first six rounds: a program
        # that ran only then, 1% faster than the base of the same rounds.
        series = {"aligne": [{"cpu": 1.01 if t <= 6 else 1.00, "tour": t}
                             for t in range(1, 20) for _ in range(2)],
                  "tri": [{"cpu": 1.01 * 0.99, "tour": t} for t in range(1, 7)]}
        self.assertAlmostEqual(verite.part_hors(series, "tri"), 0.01, places=9,
                               msg="the share leans on base runs from rounds it did not run in")

    def test_each_run_goes_to_the_quieter_core_between_witnesses_of_that_core(self):
        # A spell stretches one core, then moves to the other: made-up runs
        # where core 0 is noisy for the first program and core 1 for the next.
        bruyant = iter([0, 1])
        essais = []

        def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None):
            essais.append((commande[0], coeur))
            lent = coeur == courant
            return {"cpu": (0.050 if lent else 0.032) if commande[0] == "temoin" else 1.0,
                    "mur": 1.0}
        reel, coeurs = coureur.mesurer, coureur.coeurs
        coureur.mesurer, coureur.coeurs = mesurer, lambda: [0, 1]
        try:
            courant = next(bruyant)
            tour = coureur.entre_temoins([("p", ["p"], False)], "temoin", "/", None)
            courant = next(bruyant)
            tour += coureur.entre_temoins([("q", ["q"], False)], "temoin", "/", None)
        finally:
            coureur.mesurer, coureur.coeurs = reel, coeurs
        self.assertEqual([(c, r["coeur"], r["cpu"]) for c, r in tour],
                         [("memoire", 1, 0.032), ("p", 1, 1.0), ("memoire", 1, 0.032),
                          ("memoire", 0, 0.032), ("q", 0, 1.0), ("memoire", 0, 0.032)],
                         "a run left on the noisy core, or its witnesses on another core")
        self.assertEqual(essais[:4], [("temoin", 0), ("temoin", 1), ("p", 1), ("temoin", 1)])

    def test_the_core_is_chosen_once_and_again_after_a_slow_witness(self):
        # Core 0 noisy until its third witness: the runs stay on core 1,
        # between one witness each, until core 1's witness runs slow (after
        # q), and then every core is probed again before r.
        essais = []
        lents = iter([False, True] + [False] * 9)

        def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None):
            essais.append((commande[0], coeur))
            if commande[0] != "temoin":
                return {"cpu": 1.0, "mur": 1.0}
            lent = coeur == 0 if len(essais) < 3 else coeur == 1 and next(lents)
            return {"cpu": 0.050 if lent else 0.032, "mur": 1.0}
        reel, coeurs = coureur.mesurer, coureur.coeurs
        coureur.mesurer, coureur.coeurs = mesurer, lambda: [0, 1]
        try:
            salle = coureur.Salle()
            tour = coureur.entre_temoins([("p", ["p"], False), ("q", ["q"], False)], "temoin",
                                        "/", None, salle=salle)
            tour += coureur.entre_temoins([("r", ["r"], False)], "temoin", "/", None,
                                          salle=salle)
        finally:
            coureur.mesurer, coureur.coeurs = reel, coeurs
        self.assertEqual(essais, [("temoin", 0), ("temoin", 1), ("p", 1), ("temoin", 1),
                                  ("q", 1), ("temoin", 1), ("temoin", 0), ("temoin", 1),
                                  ("r", 0), ("temoin", 0)],
                         "the cores probed before every run, or not again after a slow witness")
        self.assertEqual([(c, r["coeur"]) for c, r in tour],
                         [("memoire", 1), ("p", 1), ("memoire", 1), ("q", 1), ("memoire", 1),
                          ("memoire", 0), ("r", 0), ("memoire", 0)])

    def test_runs_shorter_than_a_witness_share_the_witness_after_them(self):
        # 5 ms runs, 20 ms witnesses: a witness after every fourth run and
        # after the round's last; a slow one sets aside the runs on both
        # of its sides, up to the witnesses beyond them.
        temps = iter([0.032, 0.060] + [0.032] * 20)

        def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None):
            if commande[0] == "temoin":
                return {"cpu": next(temps), "mur": 0.020}
            return {"cpu": 0.005, "mur": 0.005}
        reel, coeurs = coureur.mesurer, coureur.coeurs
        coureur.mesurer, coureur.coeurs = mesurer, lambda: [0]
        try:
            tour = coureur.entre_temoins([(f"p{i}", ["p"], False) for i in range(6)], "temoin",
                                         "/", None)
        finally:
            coureur.mesurer, coureur.coeurs = reel, coeurs
        self.assertEqual([c for c, _ in tour],
                         ["memoire", "p0", "p1", "p2", "p3", "memoire", "p4", "p5", "memoire"],
                         "a witness after every short run, or none where the round ends")
        self.assertEqual(coureur.calmes([tour]), [[True] + [False] * 7 + [True]],
                         "runs beside a slow witness kept")

    def test_chained_rounds_share_a_witness_and_are_judged_across_it(self):
        # The witness closing round 1 opens round 2, listed once; a slow
        # one sets aside the runs on both of its sides, whichever round.
        temps = iter([0.032, 0.032, 0.032, 0.060, 0.032, 0.032, 0.032, 0.032])

        def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None):
            return {"cpu": next(temps) if commande[0] == "temoin" else 1.0, "mur": 1.0}
        reel, coeurs = coureur.mesurer, coureur.coeurs
        coureur.mesurer, coureur.coeurs = mesurer, lambda: [0]
        try:
            salle = coureur.Salle(enchainer=True)
            tours = [coureur.entre_temoins([(c, [c], False) for c in cles], "temoin", "/", None,
                                           salle=salle) for cles in (["p", "q"], ["p", "q"])]
        finally:
            coureur.mesurer, coureur.coeurs = reel, coeurs
        self.assertEqual([[c for c, _ in t] for t in tours],
                         [["memoire", "p", "memoire", "q", "memoire"], ["p", "memoire", "q",
                                                                         "memoire"]],
                         "the witness between two rounds run twice, or listed twice")
        # The fourth witness, after round 2's p, is slow: round 2's p and q
        # are set aside, round 1's q is not.
        drapeaux = coureur.calmes(tours)
        self.assertEqual(drapeaux, [[True] * 5, [False, False, False, True]],
                         "a run judged without the witness that closed the round before")
        p = resultats.run_du_fichier(tours, drapeaux, coureur.voisins(tours)[1][0], 1, 0)
        self.assertEqual((p["witness_before_cpu_s"], p["witness_after_cpu_s"],
                          p["set_aside_because"]),
                         (0.032, 0.060, "the witness after ran slow"))

    def test_planned_rounds_grow_with_the_spread_and_the_precision(self):
        # The plan every tool makes (plan.tours_voulus), from a pilot of 9
        # and, past VALEURS_POUR_LA_LARGEUR, of 15 rounds.
        for n in (9, 15):
            with self.subTest(pilote=n):
                etroit = [0.50 + 0.005 * ((k * 7) % 5 - 2) for k in range(n)]
                large = [0.50 + 0.05 * ((k * 7) % 5 - 2) for k in range(n)]
                self.assertLess(plan.tours_voulus(etroit, 0.01), plan.tours_voulus(large, 0.01),
                                "a wider pilot asks no more rounds")
                self.assertLess(plan.tours_voulus(large, 0.02), plan.tours_voulus(large, 0.01),
                                "a finer precision asks no more rounds")
                self.assertLessEqual(plan.tours_voulus(large, 0.01, plafond=40), 40,
                                     "the plan runs past its budget")
        for nom, tours in (("a pilot that does not spread", plan.tours_voulus([0.5] * 9, 0.01)),
                           ("a smaller minimum", plan.tours_voulus([0.5] * 9, 0.01, minimum=2)),
                           ("a budget of fewer rounds", plan.tours_voulus(large, 0.01, plafond=2))):
            self.assertEqual(tours, estimateurs.TOURS_95,
                             f"{nom}: {tours} rounds, not the fewest whose interval holds 95%")

    def test_the_plan_weighs_the_layouts_and_the_runs_apart(self):
        pilote = [0.50 + 0.01 * ((k * 7) % 5 - 2) for k in range(9)]
        totale = estimateurs.ecart_robuste(pilote) ** 2
        permise = lambda h: h ** 2 / (estimateurs.EFFICACITE_MEDIANE * estimateurs.Z_95 ** 2)  # noqa: E731
        cas = [  # layouts' share of the pilot's variance, half-width, (runs a pair, reachable)
            (0.0, 0.01, (1, True)),
            (0.5, 0.01, (1, True)),
            (0.0, 0.007, (2, True)),
            (0.2, 0.007, (3, True)),
            (0.9, 0.007, (None, False)),
        ]
        paires = 16
        for part, h, (par_paire_attendu, possible_attendu) in cas:
            entre = part * totale
            # At 0.5, the pilot's spread as it is, without its upper bound.
            tours, par_paire, possible = plan.tours_deux_niveaux(pilote, entre, h, paires,
                                                                 minimum=1, confiance=0.5)
            quoi = f"layouts {part:.0%} of the variance, ±{h}: {tours} rounds"
            self.assertEqual((par_paire, possible)[par_paire_attendu is None:],
                             (par_paire_attendu, possible_attendu)[par_paire_attendu is None:],
                             quoi)
            if not possible:
                continue

            # A median of n rounds: one value a pair of layouts while new
            # pairs last, then the runs' part alone narrows.
            def variance(n):
                return (totale / n if n <= paires else
                        entre / paires + (totale - entre) / n)
            self.assertLessEqual(variance(tours), permise(h) * (1 + 1e-9), quoi)
            self.assertGreater(variance(tours - 1), permise(h), quoi + ": more than needed")
            if part == 0.0:
                self.assertEqual(tours, plan.tours_tenus(pilote, h, 0.5, minimum=1), quoi)

    def test_the_pilot_tells_the_runs_spread_from_the_layouts(self):
        # Pairs met twice differ by the runs' noise alone, whatever the
        # layouts add between pairs; pairs met once say nothing of it.
        hasard = random.Random(4)
        par_cle = {}
        for cle in range(10):
            paires = {}
            for paire in range(6):
                centre = 0.5 * (1 + hasard.gauss(0, 0.05))
                paires[paire] = [centre * (1 + hasard.gauss(0, 0.01))
                                 for _ in range(2 if paire < 2 else 1)]
            par_cle[cle] = paires
        dedans = plan.variance_dans_une_paire(par_cle)
        self.assertTrue(0.5e-4 < dedans < 2e-4,
                        f"the runs' relative variance within a pair is {dedans:.2e}, not 1e-4")
        self.assertIsNone(plan.variance_dans_une_paire({0: {k: [1.0 + k] for k in range(5)}}))
        # The pilot's rounds meet the first two pairs of layouts again.
        vus = []

        def tour(du_tour):
            vus.append(du_tour["aligne"])
            return [("memoire", {"cpu": 0.05}), ("aligne", {"cpu": 1.0}),
                    ("memoire", {"cpu": 0.05})]
        verite.chronometrer({"aligne": [f"a{k}" for k in range(16)], "tout": ["t"]}, None, 0,
                            None, journal=lambda _: None, faire_tour=tour, duree_tour=1.0)
        self.assertEqual(vus[:verite.TOURS_PILOTE], ["a0", "a1", "a2", "a0", "a1"])

    def test_the_layout_verdict_needs_the_power_to_see_an_effect(self):
        def experience(effet, bruit, tours, graine=11):
            # Eight builds once a round, half of them `effet` slower, on a
            # machine that drifts 5% from round to round.
            hasard = random.Random(graine)
            par_build = {}
            for t in range(tours):
                derive = math.exp(hasard.gauss(0, 0.05))
                for b in range(8):
                    par_build.setdefault(b, []).append(
                        (t, derive * (1 + effet * (b % 2)) * math.exp(hasard.gauss(0, bruit))))
            return estimateurs.effet_disposition(par_build, permutations=200, simulations=60)
        cas = [  # effect, runs' noise, rounds, verdict
            (0.00, 0.005, 8, "not beyond the noise"),
            (0.02, 0.005, 8, "yes"),
            (0.00, 0.04, 4, "cannot tell: too few runs"),
        ]
        for effet, bruit, tours, attendu in cas:
            e = experience(effet, bruit, tours)
            self.assertEqual(estimateurs.verdict_disposition(e), attendu,
                             f"effect {effet}, noise {bruit}, {tours} rounds: p {e['p']:.3f}, "
                             f"power {e['puissance']:.2f}")
            # Two speeds `effet` apart, half the builds at each: a standard
            # deviation of effet / 2.
            bas, haut = e["intervalle"]
            self.assertTrue(bas <= effet / 2 <= haut,
                            f"the layout's spread {effet / 2} is outside ({bas:.4f}, {haut:.4f})")
        # Rounds of one build say nothing of the runs' spread.
        pareils = {b: [(t, 1.0 + 0.01 * ((b * 3 + t * 7) % 5 - 2)) for t in range(4)]
                   for b in range(8)}
        seuls = {**pareils, 8: [(98, 5.0)], 9: [(99, 7.0)]}
        self.assertEqual(estimateurs.effet_disposition(seuls, permutations=20, simulations=5)["bruit"],
                         estimateurs.effet_disposition(pareils, permutations=20, simulations=5)["bruit"],
                         "a round of a single build counts in the runs' spread")


def programmes_de_remplacement(dossier, rapport):
    """Stand-in programs written into `dossier`: {name: path} of one that
    writes `rapport` as rapport.txt, one that writes none, one that writes
    other bytes."""
    textes = {"bon": f"printf '{rapport}' > rapport.txt", "muet": "true",
              "faux": f"printf '{rapport}x' > rapport.txt"}
    chemins = {}
    for nom, texte in textes.items():
        chemins[nom] = os.path.join(dossier, nom)
        with open(chemins[nom], "w") as f:
            f.write("#!/bin/sh\n" + texte + "\n")
        os.chmod(chemins[nom], 0o755)
    return chemins


class Verifications(unittest.TestCase):
    def test_a_program_without_banque_s_report_is_refused_in_every_round_order(self):
        """Every order of a round's runs, the faulty program first, last or
        after good ones that left their report."""
        class Ordre:
            def __init__(self, ordre):
                self.ordre = ordre

            def shuffle(self, cles):
                cles[:] = self.ordre

        def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None):
            if commande[0] != "temoin":
                subprocess.run(commande, cwd=dossier, check=True)
            return {"cpu": 1.0, "mur": 1.0}
        cas = [("muet", "muet writes no rapport.txt"),
               ("faux", "faux does not write banque's report"), ("bon", None)]
        with tempfile.TemporaryDirectory() as racine, \
                mock.patch.object(coureur, "mesurer", mesurer), \
                mock.patch.object(coureur, "coeurs", lambda: [0]):
            chemins = programmes_de_remplacement(racine, "rapport")
            for fautif, message in cas:
                programmes = {"aligne": chemins["bon"], "tout": chemins["bon"] + "2",
                              "recursion": chemins[fautif]}
                shutil.copy(chemins["bon"], programmes["tout"])
                cles = list(programmes) + ["aligne"] * (verite.BASES_PAR_TOUR - 1) + ["registres"]
                for ordre in sorted(set(itertools.permutations(cles))):
                    dossier = tempfile.mkdtemp(dir=racine)
                    verifier = verite.verificateur(dossier, b"rapport")
                    erreurs = io.StringIO()
                    with self.subTest(fautif=fautif, ordre=ordre), \
                            contextlib.redirect_stderr(erreurs):
                        if message is None:
                            verite.un_tour(programmes, "temoin", Ordre(list(ordre)), dossier,
                                           verifier)
                            continue
                        with self.assertRaises(verite.Echec, msg=f"{fautif} passed in {ordre}") \
                                as refus:
                            verite.un_tour(programmes, "temoin", Ordre(list(ordre)), dossier,
                                           verifier)
                        self.assertEqual(str(refus.exception), message)


class Rendu(unittest.TestCase):
    """What the page prints beside a verdict reads as the verdict."""

    def test_a_refusal_never_prints_an_end_that_reads_as_its_threshold(self):
        cas = [  # (witness, sum, its interval, difference, its interval, refusal)
            ("hors", 1.02, (1.00004, 1.04), 0.05, (0.0, 0.1),
             "the shares add up to 102.000% (100.004 … 104.000), more than the whole run"),
            ("hors", 0.80, (0.7, 0.9), 0.02, (0.000004, 0.04), "+2.0000 points (+0.0004 … +4.0000)"),
            ("hors", 0.80, (0.7, 0.9), -0.02, (-0.04, -0.000004),
             "-2.0000 points (-4.0000 … -0.0004)"),
            ("hors", 0.80, (0.7, 0.9), 0.02, (0.001, 0.04), "+2.0 points (+0.1 … +4.0)"),
            ("horloge", 1.02, (1.00004, 1.04), 0.02, (0.004, 0.04), "+2.0 points (+0.4 … +4.0)"),
            ("hors", 0.80, (0.7, 0.9), 0.02, (0.0, 0.04), None),
            ("hors", 0.80, (0.7, 0.9), -0.02, (-0.04, 0.0), None),
        ]
        for temoin, somme, i_somme, ecart, i_ecart, attendu in cas:
            with self.subTest(temoin=temoin, i_somme=i_somme, i_ecart=i_ecart):
                raison = verite.raison_de_refus(temoin, somme, i_somme, somme - ecart, ecart,
                                                i_ecart)
                if attendu is None:
                    self.assertIsNone(raison)
                else:
                    self.assertIsNotNone(raison, "refused nothing")
                    self.assertTrue(raison.endswith(attendu), raison)

    def test_witnesses_told_apart_read_apart(self):
        cas = [  # (one-out interval, clock interval, the two cells)
            ((0.10, 0.12004), (0.12046, 0.14),
             ("**11.00%** (10.00 … 12.00)", "13.00% (12.05 … 14.00) ≠")),
            ((0.1204, 0.14), (0.10, 0.12), ("**13.00%** (12.04 … 14.00)", "11.00% (10.00 … 12.00) ≠")),
            ((0.10, 0.1204), (0.1204, 0.14), ("**11.0%** (10.0 … 12.0)", "13.0% (12.0 … 14.0)")),
            ((0.10, 0.13), (0.12, 0.14), ("**11.0%** (10.0 … 13.0)", "13.0% (12.0 … 14.0)")),
        ]
        for i, j, attendu in cas:
            with self.subTest(i=i, j=j):
                x, y = (0.11, 0.13) if i[0] < j[0] else (0.13, 0.11)
                self.assertEqual(verite.cellules_temoins((x, i, ""), (y, j, ""), False), attendu)

    def test_the_gain_of_all_at_once_says_its_level_below_six_pairs(self):
        for paires, attendu in [(4, "70.0% (70.0 … 70.0, 87.5% interval)"),
                                (5, "70.0% (70.0 … 70.0, 93.8% interval)"),
                                (6, "70.0% (70.0 … 70.0)")]:
            series = {c: [{"cpu": cpu, "tour": t, "executable": f"{c}{t}"}
                          for t in range(paires)] for c, cpu in (("aligne", 1.0), ("tout", 0.3))}
            gain, intervalle = verite.gain_tout(series), verite.intervalle_hors(series, "tout")
            with self.subTest(paires=paires):
                self.assertEqual(verite.texte_gain_tout(series, gain, intervalle), attendu)

    def test_a_closure_reads_beyond_zero_as_its_refusal_does(self):
        self.assertEqual(verite.texte_ecart(0.02, (0.000004, 0.04)),
                         "+2.0000 pts (+0.0004 … +4.0000)")
        self.assertEqual(verite.texte_ecart(-0.02, (-0.04, 0.001)), "-2.0 pts (-4.0 … +0.1)")

    def test_a_tool_without_figures_reads_n_a_in_both_grades(self):
        # perf refused: its columns are None, every other tool is graded.
        etalons = {p: (0.1, (0.09, 0.11), "one out") for p in verite.POINTS}
        estim = {p: {c: None if c.startswith("perf") else 10.0 for c, _ in verite.OUTILS}
                 for p in verite.POINTS}
        erreurs, rangs = verite.notes_des_outils(etalons, estim)
        for (c, _), erreur, rang in zip(verite.OUTILS, erreurs, rangs):
            with self.subTest(outil=c):
                if c.startswith("perf"):
                    self.assertEqual((erreur, rang), ("n/a", "n/a"))
                else:
                    self.assertEqual(erreur, "0.0 pts, within the truth's own ±1.0")
                    self.assertEqual(rang, "yes (0/0)")

    def test_the_hot_lines_keep_the_lines_with_a_cost_and_name_a_missing_function(self):
        source = "int f(int a) {\n    int b = a | 1;\n    // nothing\n    return b;\n}\n"
        gcov = {("x.cpp", 2): 3, ("x.cpp", 4): 3}
        callgrind = {("x.cpp", 2): 30, ("x.cpp", 4): 10}
        lignes = verite.lignes_chaudes("f", "x.cpp", source, gcov, callgrind, {}, {})
        self.assertEqual((lignes["debut"], lignes["fin"]), (1, 5))
        self.assertEqual([l[0] for l in lignes["lignes"]], [1, 2, 4])
        self.assertEqual(lignes["lignes"][1], [2, "`int b = a | 1;`", "3", "30 (75.0%)",
                                               "0 (0.0%)", "0.00 s (0%)"])
        self.assertIsNone(verite.lignes_chaudes("g", "x.cpp", source, gcov, callgrind, {},
                                                {})["lignes"])


class Estimateurs(unittest.TestCase):
    """The estimators against what they claim, each test naming the fault
    it would see (tests/casser_estimateurs.py breaks them one by one)."""

    def test_the_sign_test_interval_keeps_the_highest_rank_that_holds_95(self):
        for n in range(6, 61):
            # r: the largest rank whose binomial tail stays within 2.5%.
            r, queue = 1, 1 / 2 ** n
            while queue + math.comb(n, r) / 2 ** n <= 0.025:
                queue += math.comb(n, r) / 2 ** n
                r += 1
            valeurs = list(range(1, n + 1))
            random.Random(n).shuffle(valeurs)
            bas, haut = estimateurs.intervalle_mediane(valeurs)
            self.assertTrue(r <= bas <= r + 1 and n - r <= haut <= n + 1 - r,
                            f"{n} values: the interval ({bas:.2f}, {haut:.2f}) is not between the "
                            f"ranks {r} and {r + 1} below and {n - r} and {n + 1 - r} above: "
                            f"a rank too narrow or too wide")
        self.assertEqual(estimateurs.intervalle_mediane([3, 1, 2, 5, 4]), (1, 5),
                         "five values: the interval is not their whole range")
        self.assertAlmostEqual(estimateurs.niveau_mediane(5), 0.9375,
                               msg="five values' whole range is labelled as more than it holds")

    def test_the_median_interval_holds_the_median_95_times_in_100(self):
        hasard = random.Random(95)
        for loi, tirer in (("normal", lambda: hasard.gauss(0, 1)),
                           ("heavy-tailed", lambda: machine_simulee.t3(hasard))):
            for n in (8, 15, 30):
                tenus = sum(bas <= 0 <= haut for bas, haut in
                            (estimateurs.intervalle_mediane([tirer() for _ in range(n)])
                             for _ in range(3000)))
                self.assertTrue(0.935 <= tenus / 3000 <= 0.965,
                                f"{n} {loi} draws: the 95% interval held the median {tenus} times "
                                f"in 3000: {'too wide' if tenus > 2895 else 'too narrow'}")

    def test_the_share_is_the_median_of_its_ratios(self):
        # One run stretched by a spell that the witnesses missed.
        series = {"aligne": [{"cpu": 1.0, "tour": t} for t in range(1, 8) for _ in range(2)],
                  "paires": [{"cpu": 0.8 if t == 7 else 0.5, "tour": t} for t in range(1, 8)]}
        self.assertAlmostEqual(verite.part_hors(series, "paires"), 0.5, places=9,
                               msg="one stretched run moved the share: a mean, not a median")

    def test_the_rounds_stop_where_the_pilot_planned_whatever_follows(self):
        # The same pilot, then rounds either quiet or noisy: which programs
        # run in which round was fixed by the pilot.
        def faire(suite):
            pilote = machine_simulee.Machine(random.Random(8))
            apres = machine_simulee.Machine(random.Random(9), bruit=suite, vus=0, manques=0,
                                            derive=0)
            faits = []

            def tour(du_tour):
                faits.append(sorted(du_tour))
                return (pilote if len(faits) <= verite.TOURS_PILOTE else apres).tour(du_tour)
            tours, plan, _ = verite.chronometrer(
                machine_simulee.programmes(), None, machine_simulee.BUDGET, None,
                journal=lambda _: None, faire_tour=tour, duree_tour=4.0)
            return len(tours), plan, faits
        calmes, bruyants = faire(0.0), faire(0.02)
        self.assertEqual(calmes, bruyants,
                         "the rounds, or who ran in them, followed what the figures said after "
                         "the pilot")
        self.assertGreater(calmes[0], verite.TOURS_PILOTE, "no round after the pilot")

    def test_the_closure_intervals_hold_the_true_sum_and_difference(self):
        # The same machine: the sum of the true shares, the true gain of
        # all at once and their difference, against fermeture's intervals.
        n = int(os.environ.get("VERITE_EXPERIENCES_FERMETURE", "100"))
        parts = machine_simulee.vraies_parts()
        vrais = (sum(parts.values()), machine_simulee.vraie_part("tout"))
        vrais += (vrais[0] - vrais[1],)
        tenues = [0, 0, 0]
        reel = estimateurs.intervalle_par_tours
        with mock.patch.object(estimateurs, "intervalle_par_tours",
                               lambda *a, **o: reel(*a, **{**o, "tirages": 400})):
            for series in machine_simulee.experiences(n, graine=77):
                # The level the page says is shown holds for these runs only.
                self.assertGreaterEqual(
                    verite.paires_de_la_fermeture(series, list(machine_simulee.PARTS)),
                    verite.PAIRES_FERMETURE, "an experiment met fewer pairs of layouts than the "
                    "closure is said to be shown with")
                s, i_s, g, i_g, d, i_d, _ = verite.fermeture(series, list(machine_simulee.PARTS))
                for k, (i, vrai) in enumerate(zip((i_s, i_g, i_d), vrais)):
                    tenues[k] += i[0] <= vrai <= i[1]
        for nom, t in zip(("sum", "all-at-once gain", "difference"), tenues):
            self.assertGreaterEqual(t / n, 0.9, f"over {n} experiments the 95% interval of the "
                                    f"{nom} held the truth {100 * t / n:.0f}% of the time: too narrow")

    def test_over_many_experiments_the_intervals_hold_the_true_share(self):
        # The made-up machine of machine_simulee: heavy tails, drift, spells
        # seen and missed, layouts as a level and lookups with two speeds by
        # layout, rounds planned from the pilot and cut by the budget.
        n = int(os.environ.get("VERITE_EXPERIENCES", "200"))
        vraies = machine_simulee.vraies_parts()
        # An interval of too few pairs of layouts for 95% says the level it
        # holds: only those it labels 95% are held to 95%.
        tenues, labellees, ecarts = 0, 0, {p: [] for p in vraies}
        for series in machine_simulee.experiences(n):
            for p, vraie in vraies.items():
                paire = {c: series[c] for c in ("aligne", p)}
                if estimateurs.niveau_mediane(len(verite.rapports_par_disposition(paire, p))) < 0.95:
                    continue
                bas, haut = verite.intervalle_hors(paire, p)
                tenues += bas <= vraie <= haut
                labellees += 1
                ecarts[p].append(verite.part_hors(series, p) - vraie)
        self.assertGreater(labellees, n * len(vraies) / 2, "most intervals fall short of 95%")
        couverture = tenues / labellees
        self.assertTrue(0.93 <= couverture <= 0.97,
                        f"over {n} experiments the one-out intervals labelled 95% held the true "
                        f"share {100 * couverture:.1f}% of the time: "
                        f"{'too wide' if couverture > 0.97 else 'too narrow'}")
        for p, e in ecarts.items():
            self.assertLess(abs(statistics.fmean(e)), 0.0075,
                            f"{p}: the share is off by {100 * statistics.fmean(e):+.2f} points "
                            f"on average over {n} experiments")


class PairesDeDispositions(unittest.TestCase):
    def test_rounds_of_one_pair_of_layouts_count_once(self):
        # Eight pairs of layouts, each a percent off at random, each met in
        # three rounds, its runs a tenth of a percent apart: the pairs, not
        # the 24 rounds, are the independent draws of the share.
        hasard = random.Random(12)
        tenus, essais = 0, 300
        for _ in range(essais):
            decalages = [math.exp(hasard.gauss(0, 0.01)) for _ in range(8)]
            series = {"aligne": [], "paires": []}
            for t in range(1, 25):
                k = t % 8
                for cle, duree in (("aligne", 1.0), ("paires", 0.7 * decalages[k])):
                    series[cle].append({"cpu": duree * math.exp(hasard.gauss(0, 0.001)),
                                        "tour": t, "executable": f"{cle}_{k}"})
            bas, haut = verite.intervalle_hors(series, "paires")
            tenus += bas <= 0.3 <= haut
        self.assertGreaterEqual(tenus / essais, 0.9,
                                f"the 95% interval held the share in {tenus} of {essais} "
                                f"experiments: the rounds of one pair of layouts counted as "
                                f"independent draws")


if __name__ == "__main__":
    unittest.main()
