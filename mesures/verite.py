#!/usr/bin/env python3
"""Which profiler to believe: each tool's share of every hot spot of banque
against what the run really saves when that hot spot costs nothing.

    verite.py --programmes PROGRAMMES.TSV --banque B --prof P --rapide R
              --couverture C --objets DIR --sources SRC --dispositions D.TSV
              --temoin T DOSSIER [--budget S] [--budget-disposition S]
              [--deplaces P.TSV] [--construire BUILD/variantes]

PROGRAMMES.TSV lists banque_aligne (order "aligne"), for every hot spot the
program where that hot spot alone is replaced by its fast twin, and
banque_hors_tout where they all are, all built with the same function
alignment and all timing their own phases.  D.TSV lists the layout builds,
P.TSV the same programs as PROGRAMMES.TSV in other layouts; with
--construire, both are built there first, on demand.  The script

  1. checks that every program prints banque's summary and writes banque's
     rapport.txt, byte for byte, and that the hot functions start at the
     same offset modulo 64 in every aligned program;
  2. times them as whole processes, all programs in a new order each round,
     the rounds planned from a pilot to a precision, within a budget: a hot
     spot's true share is the median of (T(banque_aligne) - T(one-out)) /
     T(banque_aligne), beside the share of its phase that the programs' own
     clock reads in the same runs, with bootstrap intervals; checks that the
     shares add up to what replacing them all at once saves; sets aside the
     runs that a witness program run beside them places in a noisy spell;
  2b. times eight layout builds of banque, and eight aligned ones, and tells
     whether layout moved the time beyond the noise;
  3. profiles banque with perf and callgrind, banque_prof with gprof and perf,
     and sets each tool's share of every hot spot beside the true one;
  4. counts every line of the hot functions with gcov (BANQUE_COUVERTURE, an
     unoptimised --coverage build), callgrind, perf and gprof -l;
  5. simulates the caches and branch predictors with cachegrind on banque and
     banque_rapide;

and writes DOSSIER/verite.md (from mesures/gabarits/verite.md.j2), verite.svg,
bruit.svg and temps.tsv.  Standard library, and Jinja2 for the page
(pages.py).  Exits 1 when a check fails.
"""
import argparse
import concurrent.futures
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from lecteurs import (lire_cachegrind, lire_callgrind_annote, lire_callgrind_lignes, lire_gcov,
                      lire_gprof_graphe, lire_gprof_lignes, lire_gprof_plat, lire_perf_script,
                      lignes_tsv, nom_court, parts_perf)
import coureur
import estimateurs
import graphiques
import options_perf
import pages
import plan
import resultats
import variantes
from points_chauds import POINTS_CHAUDS

# The hot spots of banque: the functions whose inclusive cost is the hot
# spot's, and those whose own cost makes it up (the sort's work is done in
# the C library's qsort and the comparison it calls back).
POINTS = {p.cle: ([p.naive], list(p.propres)) for p in POINTS_CHAUDS}

# The hot functions whose lines are counted.
FONCTIONS_CHAUDES = ["nb_facons_rendre", "nb_paires_opposees", "rechercher_par_id", "longueur",
                     "meilleure_periode"]
# What stands for each hot spot in banque_rapide, for the cache figures.
JUMEAUX = {p.cle: list(p.jumeaux) for p in POINTS_CHAUDS}

OUTILS = [
    ("gprof_propre", "gprof self (banque_prof)"),
    ("gprof_inclusif", "gprof inclusive (banque_prof)"),
    ("perf_propre", "perf self (banque)"),
    ("perf_enfants", "perf children (banque)"),
    ("callgrind", "callgrind inclusive Ir (banque)"),
    ("perf_prof", "perf children (banque_prof, mcount counted)"),
]


class Echec(Exception):
    """What stops the table: one line for the user, printed by main."""


# ---------------------------------------------------------------- measures

def lancer(commande, dossier, **options):
    return subprocess.run(commande, cwd=dossier, check=True, **options)


def adresses(programme, noms):
    """Address of each named function in the program's symbol table."""
    sortie = subprocess.run(["nm", "-C", programme], capture_output=True, text=True,
                            check=True).stdout
    trouvees = {}
    for ligne in sortie.splitlines():
        champs = ligne.split(None, 2)
        if len(champs) == 3 and champs[1] in "tTwW":
            nom = nom_court(champs[2])
            if nom in noms and nom not in trouvees:
                trouvees[nom] = int(champs[0], 16)
    return trouvees


# Where each hot spot's time is spent in a clocked run: the phase of its own,
# or, for the lines appended to the report, the report phase, less what that
# phase takes once they cost nothing (banque_hors_ajout's).
PHASES = {p.cle: p.phase for p in POINTS_CHAUDS}
PRECISION_FORTE, PRECISION = 0.01, 0.02  # 95% half-widths: shares of 5% or more, the rest
SEUIL_FORTE = 0.05
TOURS_PILOTE = plan.TOURS_PILOTE
# Every share compares a program with banque_aligne, so banque_aligne runs
# this many times a round: its own noise then weighs less in each share.
BASES_PAR_TOUR = 2
# Runs in spells past this fraction make the run a noisy one.
FRACTION_BRUYANTE = 0.25


def lire_programmes(chemin):
    """{key: [program]} from a list in the form of programmes.tsv: "aligne",
    "tout", or the hot spot a one-out program replaces."""
    programmes = {}
    for ordre, _, point, programme in lignes_tsv(chemin):
        programmes.setdefault(ordre if ordre in ("aligne", "tout") else point,
                              []).append(programme)
    return programmes


def construire(args):
    """Builds the layout builds that --deplaces and --dispositions list in
    the build's folder of the programs built on demand, --construire
    (mesures/variantes.py); without it, they must exist."""
    programmes = [p for v in lire_programmes(args.deplaces).values() for p in v] if args.deplaces else []
    programmes += [ligne[2] for ligne in lignes_tsv(args.dispositions)]
    if args.construire is None:
        absents = [p for p in programmes if not os.path.exists(p)]
        if absents:
            raise Echec("not built, and no --construire to build them in: " + ", ".join(absents))
        return
    print(f"truth: building the {len(programmes)} layout builds")
    try:
        variantes.construire(args.construire, [os.path.basename(p) for p in programmes])
    except variantes.Echec as e:
        raise Echec(str(e))


def un_tour(programmes, temoin, hasard, dossier, apres=None, salle=None):
    """Every program once, banque_aligne BASES_PAR_TOUR times and the
    register witness once, in a new random order, between runs of the
    memory witness, on `salle`'s core (coureur.entre_temoins)."""
    cles = list(programmes) + ["aligne"] * (BASES_PAR_TOUR - 1) + ["registres"]
    hasard.shuffle(cles)
    return coureur.entre_temoins([(c, [temoin, "registres"], False) if c == "registres" else
                          (c, [programmes[c]], True) for c in cles], temoin, dossier, apres,
                                 salle=salle)


def mediane(runs, cle="cpu"):
    return statistics.median(r[cle] for r in runs)


def base_de(series, point):
    """banque_aligne's runs from the rounds in which `point`'s program ran
    (all of them for runs that do not say their round).  A program that
    left the rounds early is compared with the base of the same minutes:
    over a run of the target the machine drifts by a percent, as much as
    the small shares."""
    tours = [r["tour"] for r in series[point] if "tour" in r]
    if not tours:
        return series["aligne"]
    premier, dernier = min(tours), max(tours)
    base = [r for r in series["aligne"] if premier <= r.get("tour", premier) <= dernier]
    return base or series["aligne"]


def bases_des_tours(runs):
    """The mean CPU time of the runs of each round: {round: seconds}."""
    return {t: statistics.fmean(r["cpu"] for r in v) for t, v in estimateurs.runs_par_tour(runs).items()}


def part_hors(series, point):
    """One out: 1 - T(one-out) / T(banque_aligne), the median over the
    pairs of layouts of the median ratio of each pair's runs
    (rapports_par_disposition).  When no run pairs with its round's base
    (runs that say no round), the ratio of the medians, banque_aligne's
    from the same rounds."""
    rapports = rapports_par_disposition(series, point)
    if not rapports:
        return 1 - mediane(series[point]) / mediane(base_de(series, point))
    return 1 - statistics.median(rapports)


def rapports_au_tour(series, point):
    """Each run of `point`'s program over the mean of banque_aligne's runs
    of its round, for the runs whose round kept a quiet run of the base."""
    bases = bases_des_tours(series["aligne"])
    return [r["cpu"] / bases[r["tour"]] for r in series[point] if r.get("tour") in bases]


def rapports_par_disposition(series, point):
    """The median ratio of `point`'s runs to their round's base, one for
    each pair of layouts met (the one-out program's and banque_aligne's in
    that round).  Layouts are drawn once and their luck is shared by every
    run of a pair: the pairs, not the runs, are the independent draws, and
    a pair met again in later rounds adds precision to its own figure, not
    to the share's.  A run that names no layout is a pair of its own."""
    return [statistics.median(v) for v in rapports_par_paire(series, point).values()]


def intervalle_hors(series, point, tirages=2000):
    """95% interval of part_hors: the sign test's interval of the median of
    the layout pairs' ratios, which are independent from pair to pair; the
    bootstrap's when the runs say no round."""
    rapports = rapports_par_disposition(series, point)
    if not rapports:
        return estimateurs.intervalle_tire(series, lambda s: part_hors(s, point), tirages)
    bas, haut = estimateurs.intervalle_mediane(rapports)
    return 1 - haut, 1 - bas


def part_horloge(series, point):
    """In-run clock: the median of the hot spot's phase over its whole run,
    in banque_aligne's runs; for the lines appended to the report, the
    report phase less the same phase in banque_hors_ajout."""
    phase = PHASES[point]
    part = statistics.median(r["phases"][phase] / r["cpu"] for r in series["aligne"])
    if point == "ajout":
        part -= statistics.median(r["phases"][phase] for r in series[point]) / \
            mediane(base_de(series, point))
    return part


def gain_tout(series):
    """The gain of replacing every hot spot at once."""
    return part_hors(series, "tout")


TEMOINS = {"hors": part_hors, "horloge": part_horloge}


def parts_horloge_par_disposition(series, point):
    """The clock's share of a hot spot that is a phase of its own, one
    figure for each layout of banque_aligne met: the median over that
    layout's runs.  A layout's luck is shared by all its runs, so the
    layouts, not the runs, are the independent draws.  A run that names no
    layout is a layout of its own."""
    phase = PHASES[point]
    par_disposition = {}
    for k, r in enumerate(series["aligne"]):
        par_disposition.setdefault(r.get("executable", k), []).append(r["phases"][phase] / r["cpu"])
    return [statistics.median(v) for v in par_disposition.values()]


def intervalle_horloge(series, point, tirages=2000):
    """95% interval of part_horloge: for a hot spot that is a phase of its
    own, the sign test's interval of the median over banque_aligne's
    layouts; for the appended lines, a difference of two programs' medians,
    a bootstrap that draws the layouts and their runs again."""
    if point == "ajout":
        return estimateurs.intervalle_tire(series, lambda t: part_horloge(t, point), tirages)
    return estimateurs.intervalle_mediane(parts_horloge_par_disposition(series, point))


INTERVALLES = {"hors": intervalle_hors, "horloge": intervalle_horloge}


def parts_et_intervalles(series, points, tirages=2000):
    """{point: {witness: (share, interval)}} for both witnesses."""
    def pour(p):
        return {c: series[c] for c in ("aligne", p)}
    return {p: {t: (f(series, p), INTERVALLES[t](pour(p), p, tirages))
                for t, f in TEMOINS.items()} for p in points}


def precision_voulue(part):
    return PRECISION_FORTE if abs(part) >= SEUIL_FORTE else PRECISION


def rapports_par_paire(series, point):
    """`point`'s ratios to their round's base, grouped by the pair of
    layouts (its program's and banque_aligne's) of their round: {pair:
    [ratio]}; a run that names no layout is a pair of its own."""
    bases = bases_des_tours(series["aligne"])
    disposition_base = {r["tour"]: r.get("executable") for r in series["aligne"] if "tour" in r}
    paires = {}
    for r in series.get(point, []):
        t = r.get("tour")
        if t in bases:
            cle = (("tour", t) if r.get("executable") is None else
                   (r["executable"], disposition_base[t]))
            paires.setdefault(cle, []).append(r["cpu"] / bases[t])
    return paires


def tours_pour_la_precision(series, points, tours_faits, dispositions=1):
    """The rounds, in all, that each program needs for the precision its
    shares ask, judged from the quiet runs of the rounds made so far (the
    pilot): ({key: rounds}, {key: runs of each pair of layouts}, [keys
    whose precision the layouts' own spread puts out of reach], the runs'
    share of a ratio's variance, or None where the pilot met no pair
    twice).  A one-out program, the quiet runs its ratios to the base need
    over both levels (plan.tours_deux_niveaux over `dispositions` pairs of
    layouts: what the pilot's ratios spread beyond the runs' own spread
    within a pair, pooled over the programs, is the layouts'); banque_hors_tout,
    those of a share of 5% or more; banque_aligne, those the clock's shares
    need of it (plan.tours_voulus); estimateurs.TOURS_95 at least, each
    over the fraction of that program's runs that were quiet.
    banque_aligne runs in every round all the same: the others' shares are
    set against it."""
    def calme(cle, par_tour=1):
        return max(len(series.get(cle, [])), 1) / (tours_faits * par_tour)
    besoins = {c: math.ceil(estimateurs.TOURS_95 / calme(c)) for c in ("aligne", "tout", *points)}
    par_paire, hors_de_portee = {}, []
    cles = [p for p in ["tout", *points] if series.get("aligne") and series.get(p)]
    dans_une_paire = plan.variance_dans_une_paire({p: rapports_par_paire(series, p)
                                                   for p in cles})
    parts_des_runs = []
    for p in cles:
        rapports = rapports_au_tour(series, p)
        if not rapports:
            continue
        h = PRECISION_FORTE if p == "tout" else precision_voulue(1 - statistics.median(rapports))
        totale = estimateurs.ecart_robuste(rapports) ** 2
        if dans_une_paire is None:
            entre = 0.0
        else:
            dedans = dans_une_paire * statistics.median(rapports) ** 2
            entre = max(0.0, totale - dedans)
            if totale > 0:
                parts_des_runs.append(min(1.0, dedans / totale))
        tours_, par_paire[p], possible = plan.tours_deux_niveaux(rapports, entre, h, dispositions)
        if not possible:
            hors_de_portee.append(p)
        # The pilot's pairs met again bring no new pair.
        besoins[p] = max(besoins[p], math.ceil(tours_ / calme(p))) + PAIRES_REVUES
        if p in PHASES and series["aligne"]:
            horloge = [r["phases"][PHASES[p]] / r["cpu"] for r in series["aligne"]]
            besoins["aligne"] = max(besoins["aligne"], math.ceil(
                plan.tours_voulus(horloge, h) /
                calme("aligne", BASES_PAR_TOUR) / BASES_PAR_TOUR))
    part_des_runs = statistics.median(parts_des_runs) if parts_des_runs else None
    return besoins, par_paire, hors_de_portee, part_des_runs


# The pilot's rounds meet these pairs of layouts, its first two twice: the
# spread of a pair's ratios met again is the runs' own, the rest of the
# pilot's spread the layouts'.
DISPOSITIONS_PILOTE = (0, 1, 2, 0, 1)
PAIRES_REVUES = len(DISPOSITIONS_PILOTE) - len(set(DISPOSITIONS_PILOTE))


def disposition_du_tour(t):
    """Which turn of the layouts the round of index t runs: the pilot's,
    then every pair the pilot has not met, in order."""
    if t < len(DISPOSITIONS_PILOTE):
        return DISPOSITIONS_PILOTE[t]
    return t - len(DISPOSITIONS_PILOTE) + len(set(DISPOSITIONS_PILOTE))


def verificateur(dossier, rapport):
    """What runs after each run in `dossier` (un_tour's `apres`): the first
    run of each program, a command without argument, must have written
    `rapport` there, or the target fails naming it; with `rapport` None,
    nothing is checked.  Every run's report is removed after it, checked or
    not: the memory witness, which runs between them, writes none, so the
    report a program is checked by is its own, in any order of the round."""
    verifies = set()

    def verifier(commande):
        chemin = os.path.join(dossier, "rapport.txt")
        try:
            with open(chemin, "rb") as f:
                ecrit = f.read()
            os.remove(chemin)
        except FileNotFoundError:
            ecrit = None
        # The register witness takes an argument and is not checked.
        if rapport is None or len(commande) > 1 or commande[0] in verifies:
            return
        nom = os.path.basename(commande[0])
        if ecrit is None:
            raise Echec(f"{nom} writes no rapport.txt")
        if ecrit != rapport:
            raise Echec(f"{nom} does not write banque's report")
        verifies.add(commande[0])
    return verifier


def chronometrer(programmes, temoin, budget, racine, journal=print, rapport=None,
                 faire_tour=None, duree_tour=None):
    """A pilot of TOURS_PILOTE rounds of every program and the witnesses,
    then as many more of each program as the pilot plans for the precision
    its shares ask (tours_pour_la_precision), cut to the same number for
    every program that needs more where `budget` seconds cannot hold them
    (plan.plan_dans_le_budget).  The plan is fixed before the first
    round after the pilot and no figure of those rounds changes it: an
    interval drawn from them keeps the coverage it claims, where one that
    stopped when it looked narrow enough would not.  `programmes` gives
    each key its layouts, run in turn over the rounds (disposition_du_tour).
    Returns (rounds, the most rounds the precision asked of
    a program, {"atteint": whether the plan fitted in the budget and every
    precision was within reach, "dans_le_budget", "hors_de_portee": the keys
    whose precision the layouts put out of reach, "par_paire": the most
    runs a pair of layouts was planned, "dispositions": the pairs}).  With
    `rapport`, each program's first run must have written those bytes.
    `faire_tour`, given a round's {key: program}, stands in for running
    the round, and `duree_tour` for the seconds the pilot's rounds took."""
    hasard = random.Random(17)
    if faire_tour is None:
        dossier = tempfile.mkdtemp(dir=racine)
        verifier = verificateur(dossier, rapport)
        salle = coureur.Salle()

        def faire_tour(du_tour):
            return un_tour(du_tour, temoin, hasard, dossier, verifier, salle)
    points = [p for p in programmes if p not in ("aligne", "tout")]
    cles = ["aligne", "tout"] + points
    tours = []

    def tour_suivant(presents):
        tour = disposition_du_tour(len(tours))
        tours.append(faire_tour({c: programmes[c][(tour + k) % len(programmes[c])]
                                 for k, c in enumerate(cles) if c in presents}))
        for _, r in tours[-1]:
            r["tour"] = len(tours)
    # No warm-up round: every program has just run once, for the check of
    # its outputs.
    debut = time.monotonic()
    for _ in range(TOURS_PILOTE):
        tour_suivant(cles)
    if duree_tour is None:
        duree_tour = (time.monotonic() - debut) / TOURS_PILOTE
    fixes = BASES_PAR_TOUR  # the base's other runs and the register witness
    duree_course = duree_tour / (len(cles) + fixes)
    dispositions = min(len(v) for v in programmes.values())
    besoins, par_paire, hors_de_portee, part_des_runs = tours_pour_la_precision(
        coureur.series_calmes(tours), points, TOURS_PILOTE, dispositions)
    # banque_aligne runs in every round: the budget pays for it in each.
    besoins["aligne"] = max(besoins.values())
    plan_ = plan.plan_dans_le_budget(besoins, TOURS_PILOTE, fixes, duree_course,
                                     budget - TOURS_PILOTE * duree_tour)
    journal(f"  pilot of {TOURS_PILOTE} rounds, {duree_tour:.1f} s each: the precision asks "
            f"{min(besoins.values())}–{max(besoins.values())} rounds of each program "
            f"({max(par_paire.values(), default=1)} run(s) of each of {dispositions} pairs of "
            f"layouts at most); {min(plan_.values())}–{max(plan_.values())} fit in the budget "
            f"of {budget:.0f} s" + (f"; out of reach with {dispositions} layouts: "
                                     + ", ".join(hors_de_portee) if hors_de_portee else ""))
    # Each program runs in the first rounds of the plan, as many as it was
    # given, and banque_aligne in all of them: what the rounds show from
    # here on changes nothing.
    while len(tours) < max(plan_.values()):
        tour_suivant(["aligne"] + [c for c in cles[1:] if plan_[c] > len(tours)])
    return tours, max(besoins.values()), {
        "atteint": plan_ == besoins and not hors_de_portee, "dans_le_budget": plan_ == besoins,
        "hors_de_portee": hors_de_portee, "par_paire": max(par_paire.values(), default=1),
        "dispositions": dispositions, "part_des_runs": part_des_runs}


# A percentile bootstrap of a sum of medians, over a dozen rounds, is too
# narrow: at 95% its interval held the true sum and difference far less
# often than that in the simulated machine's experiments
# (tests/machine_simulee.py), the medians' spread in so few draws being
# understated.  The percentiles are taken where, on that machine, the
# interval holds them 95% of the time.
NIVEAU_FERMETURE = 0.995


def fermeture(series, points, temoin="hors"):
    """Whether the shares close: the sum of `temoin`'s shares ("hors" or
    "horloge"), the gain of replacing every hot spot at once, and the sum
    less the gain, each with its 95% interval: the sum's and the
    difference's from the same draws of whole rounds (the sum and the gain
    lean on the same base runs, so the difference's interval is narrower
    than the two apart), at the percentiles NIVEAU_FERMETURE; the gain's,
    a one-out share's, the sign test's.  Returns (sum,
    interval, gain, interval, difference, interval, the reason the table
    cannot stand, or None): the one-out sum's interval above the whole run,
    or the difference's excluding zero."""
    part = TEMOINS[temoin]

    def figures(s):
        somme_ = sum(part(s, p) for p in points)
        gain = gain_tout(s)
        return somme_, gain, somme_ - gain
    (somme_v, gain, ecart) = figures(series)
    i_somme, _, i_ecart = estimateurs.intervalle_par_tours(
        {c: series[c] for c in ["aligne", "tout", *points]}, figures, niveau=NIVEAU_FERMETURE)
    # The gain alone is a one-out share: the sign test's interval holds it.
    i_gain = intervalle_hors(series, "tout")
    return somme_v, i_somme, gain, i_gain, ecart, i_ecart, raison_de_refus(
        temoin, somme_v, i_somme, gain, ecart, i_ecart)


# The closure's intervals were shown to hold their level on the simulated
# machine (tests/machine_simulee.py) in experiments whose every program met
# at least this many pairs of layouts; with fewer, nothing shows that they
# do, and the closure is shown, not judged.
PAIRES_FERMETURE = 2


def paires_de_la_fermeture(series, points):
    """The fewest pairs of layouts that banque_hors_tout or a one-out program
    of `points` met in `series`."""
    return min(len(rapports_par_disposition(series, p)) for p in ["tout", *points])


def jugement_fermeture(series, points, refus, i_somme, bruyant):
    """What the one-out closure does with the table: "refused" when it does
    not close (`refus`, fermeture's reason) at a level shown to hold
    (PAIRES_FERMETURE), its sum above the whole run however noisy the run,
    its difference beyond the noise in a quiet run; "not judged" when the
    level is not shown; None when it closes or a noisy run keeps it."""
    if paires_de_la_fermeture(series, points) < PAIRES_FERMETURE:
        return "not judged"
    if refus and (i_somme[0] > 1.0 or not bruyant):
        return "refused"
    return None


def raison_de_refus(temoin, somme_v, i_somme, gain, ecart, i_ecart):
    """Why a closure refuses its table, or None: `temoin`'s sum of the
    shares whose interval lies above the whole run (one out only), or a
    difference from the gain whose interval excludes zero.  Printed to the
    digits at which the interval's end reads beyond 100% or 0."""
    if temoin == "hors" and i_somme[0] > 1.0:
        d = decimales_lisibles([100 * i_somme[0]], 100.0, 1)
        return (f"the shares add up to {avec_intervalle(somme_v, i_somme, chiffres=d)}, "
                "more than the whole run")
    if i_ecart[0] > 0 or i_ecart[1] < 0:
        return (f"the shares add up to {100 * somme_v:.1f}% but replacing every hot spot at "
                f"once saves {100 * gain:.1f}%: a difference of "
                + texte_ecart(ecart, i_ecart, "points"))
    return None


def causes(series, point):
    """Where a one-out program's runs differ from the base's, phase by
    phase, as shares of the base run: each phase's median saving, and the
    time outside the phases (start and exit).  Each run is set against
    banque_aligne's runs of its round, as part_hors sets it; runs that say
    no round, against the medians of the base's runs."""
    par_tour = estimateurs.runs_par_tour(series["aligne"])
    apparies = [r for r in series[point] if r.get("tour") in par_tour]
    if apparies:
        base = series["aligne"]

        def ecart(mesure_):
            return statistics.median(
                (statistics.fmean(mesure_(b) for b in par_tour[r["tour"]]) - mesure_(r)) /
                statistics.fmean(b["cpu"] for b in par_tour[r["tour"]]) for r in apparies)
    else:
        base, hors = base_de(series, point), series[point]

        def ecart(mesure_):
            return (statistics.median(mesure_(r) for r in base) -
                    statistics.median(mesure_(r) for r in hors)) / mediane(base)
    ecarts_ = {phase: ecart(lambda r, phase=phase: r["phases"][phase])
               for phase in base[0]["phases"]}
    ecarts_["(outside main)"] = ecart(lambda r: r["cpu"] - sum(r["phases"].values()))
    return ecarts_


def dispositions(liste, budget, temoin, racine):
    """Runs every layout build in a new random order each round, between
    runs of the memory witness, as many rounds as `budget` seconds allow
    (three at least, and up to twice the budget while a build has fewer
    than two quiet runs).  Returns ({kind: {offset: [(round, CPU seconds)
    of the quiet runs]}}, runs set aside, runs in all)."""
    programmes = [((sorte, int(decalage)), [programme], False)
                  for sorte, decalage, programme in lignes_tsv(liste)]
    dossier = tempfile.mkdtemp(dir=racine)
    hasard = random.Random(29)
    tours, salle = [], coureur.Salle()
    debut = time.monotonic()

    def prevu(facteur):
        return time.monotonic() - debut < facteur * budget * len(tours) / (len(tours) + 1)

    # A build left with fewer than two quiet runs has no spread of its own:
    # a spell earns the stage up to its budget again.
    while len(tours) < 3 or prevu(1) or (prevu(2) and moins_de_deux_calmes(tours)):
        hasard.shuffle(programmes)
        tours.append(coureur.entre_temoins(programmes, temoin, dossier, salle=salle))
    print(f"  {len(tours)} rounds of {len(programmes)} layout builds")
    temps, ecartees, toutes = {}, 0, 0
    for k, (t, d) in enumerate(zip(tours, coureur.calmes(tours))):
        for (cle, r), calme in zip(t, d):
            if cle == "memoire":
                continue
            toutes += 1
            ecartees += not calme
            if calme:
                temps.setdefault(cle[0], {}).setdefault(cle[1], []).append((k, r["cpu"]))
    return temps, ecartees, toutes


def moins_de_deux_calmes(tours):
    """Whether some program of the rounds has fewer than two quiet runs."""
    series = coureur.series_calmes(tours)
    cles = {cle for t in tours for cle, _ in t if cle != "memoire"}
    return any(len(series.get(cle, [])) < 2 for cle in cles)


# ---------------------------------------------------------------- profiles

def profil_gprof(banque_prof, racine):
    dossier = tempfile.mkdtemp(dir=racine)
    lancer([banque_prof], dossier, stdout=subprocess.DEVNULL)

    def gprof(*options):
        return lancer(["gprof", "-b", *options, banque_prof, "gmon.out"], dossier,
                      capture_output=True, text=True).stdout

    plat = lire_gprof_plat(gprof("-p"))
    total = sum(plat.values()) or 1
    return ({n: 100 * s / total for n, s in plat.items()}, lire_gprof_graphe(gprof("-q")),
            lire_gprof_lignes(gprof("-l", "-p")))


def echantillons_perf(programme, racine):
    dossier = tempfile.mkdtemp(dir=racine)
    enregistrement, _ = options_perf.options(999, "dwarf,65528")
    if subprocess.run(["perf", "record", "-q", *enregistrement, "-o", "perf.data", programme],
                      cwd=dossier, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return None
    texte = lancer(["perf", "script", "-i", "perf.data", "--max-stack", "4096", "-F",
                    "ip,sym,symoff,dso"], dossier, capture_output=True, text=True).stdout
    return lire_perf_script(texte)


def lignes_perf(echantillons, programme):
    """Samples per (source file, line) of the program, from the innermost
    frame's address, read back by addr2line."""
    par_adresse = {}
    for pile in echantillons:
        objet = next((f[2] for f in pile if f[2] != "inlined"), "")
        if objet == os.path.basename(programme):
            par_adresse[pile[0][1]] = par_adresse.get(pile[0][1], 0) + 1
    if not par_adresse:
        return {}
    liste = sorted(par_adresse)
    sortie = subprocess.run(["addr2line", "-e", programme] + [hex(a) for a in liste],
                            capture_output=True, text=True, check=True).stdout.splitlines()
    lignes = {}
    for a, texte in zip(liste, sortie):
        m = re.match(r"(.*):(\d+)", texte)
        if m:
            cle = (os.path.basename(m.group(1)), int(m.group(2)))
            lignes[cle] = lignes.get(cle, 0) + par_adresse[a]
    return lignes


def profil_callgrind(banque, racine):
    dossier = tempfile.mkdtemp(dir=racine)
    sortie = os.path.join(dossier, "callgrind.out")
    lancer(["valgrind", "--tool=callgrind", f"--callgrind-out-file={sortie}", banque], dossier,
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    annote = lancer(["callgrind_annotate", "--auto=no", "--inclusive=yes", "--threshold=100", sortie], dossier,
                    capture_output=True, text=True).stdout
    inclusif, total = lire_callgrind_annote(annote)
    with open(sortie) as f:
        lignes = lire_callgrind_lignes(f.read())
    return {n: 100 * c / total for n, c in inclusif.items()}, lignes


def comptes_gcov(couverture, objets, racine):
    """Runs the --coverage build with its counts written to a directory of
    its own, then reads them with gcov."""
    dossier = tempfile.mkdtemp(dir=racine)
    profondeur = len([c for c in os.path.abspath(objets).split("/") if c])
    lancer([couverture], dossier, stdout=subprocess.DEVNULL,
           env=dict(os.environ, GCOV_PREFIX=dossier, GCOV_PREFIX_STRIP=str(profondeur)))
    comptes = {}
    for source in ("analyses.cpp", "rapport.cpp"):
        shutil.copy(os.path.join(objets, source + ".gcno"), dossier)
        texte = lancer(["gcov", "-t", source + ".gcda"], dossier, capture_output=True,
                       text=True).stdout
        comptes.update(lire_gcov(texte))
    return comptes


def profil_cachegrind(programme, racine):
    dossier = tempfile.mkdtemp(dir=racine)
    sortie = os.path.join(dossier, "cachegrind.out")
    lancer(["valgrind", "--tool=cachegrind", "--cache-sim=yes", "--branch-sim=yes",
            f"--cachegrind-out-file={sortie}", programme], dossier,
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(sortie) as f:
        return lire_cachegrind(f.read())


# ---------------------------------------------------------------- the table

# The tools whose share of a hot spot is its own functions' cost; the
# others' is its inclusive functions'.
PROPRES = ("gprof_propre", "perf_propre")


def estimations(profils):
    """Each tool's share, in percent, of every hot spot, from each tool's
    {function: percent} in the order of OUTILS (None: no figures, no share)."""
    return {point: {c: None if parts is None else
                    sum(parts.get(n, 0.0) for n in (propres if c in PROPRES else inclusives))
                    for (c, _), parts in zip(OUTILS, profils)}
            for point, (inclusives, propres) in POINTS.items()}


def accord(verite, intervalles, estimation):
    """Pairs of hot spots whose true shares are told apart (intervals that do
    not overlap) and, of those, how many the estimate orders the same way."""
    points = list(verite)
    distincts = meme = 0
    for i, a in enumerate(points):
        for b in points[i + 1:]:
            bas, haut = (a, b) if verite[a] < verite[b] else (b, a)
            if intervalles[bas][1] >= intervalles[haut][0]:
                continue
            distincts += 1
            if estimation[bas] < estimation[haut]:
                meme += 1
    return meme, distincts


def etalons(verite, intervalles, horloge, intervalles_horloge):
    """The witness each tool is graded against, hot spot by hot spot: the
    clock where the hot spot is a phase of its own (its intervals are the
    narrower, and nothing else moves in the runs it reads), the one-out
    share elsewhere.  {hot spot: (share, interval, "clock" or "one out")}."""
    # The appended lines share the report's phase with the rest of it.
    return {p: (horloge[p], intervalles_horloge[p], "clock") if p in PHASES and p != "ajout"
            else (verite[p], intervalles[p], "one out") for p in verite}


def note(etalons_, estimation):
    """How far a tool's shares (percent) lie from the witnesses': (mean
    absolute error in points, the witnesses' mean half-width in points, the
    pairs of hot spots the witnesses tell apart that the tool orders the
    same way, those pairs).  An error below the half-width is within the
    truth's own noise."""
    erreur = statistics.mean(abs(estimation[p] - 100 * v) for p, (v, _, _) in etalons_.items())
    bruit = statistics.mean(50 * (i[1] - i[0]) for _, i, _ in etalons_.values())
    meme, distincts = accord({p: v for p, (v, _, _) in etalons_.items()},
                             {p: i for p, (_, i, _) in etalons_.items()}, estimation)
    return erreur, bruit, meme, distincts


decimales_lisibles = estimateurs.decimales_lisibles


def texte_niveau(n):
    """What a sign test's interval of the median of n values adds to its
    cell: its level where n is too few for 95%; nothing for n = 0, whose
    interval is the bootstrap's 95%."""
    niveau = estimateurs.niveau_mediane(n)
    return "" if n == 0 or niveau >= 0.95 else f", {100 * niveau:.1f}% interval"


def avec_intervalle(x, i, gras=False, chiffres=1, niveau=""):
    """A share and its interval, in percent, as the tables print them;
    `niveau` (texte_niveau) goes inside the parentheses."""
    valeur = f"{100 * x:.{chiffres}f}%"
    return (f"{'**' + valeur + '**' if gras else valeur} "
            f"({100 * i[0]:.{chiffres}f} … {100 * i[1]:.{chiffres}f}{niveau})")


def cellules_temoins(hors, horloge, par_horloge):
    """The two witnesses' cells of a hot spot's row, each (share, interval,
    texte_niveau), the one graded against in bold, and "≠" after the
    clock's when the intervals do not overlap: they are then printed to the
    digits at which they read apart."""
    (x, i, n), (y, j, m) = hors, horloge
    bas, haut = sorted([i, j])
    d = 1 if haut[0] <= bas[1] else decimales_lisibles([100 * bas[1]], 100 * haut[0], 1)
    return (avec_intervalle(x, i, not par_horloge, d, n),
            avec_intervalle(y, j, par_horloge, d, m) + ("" if haut[0] <= bas[1] else " ≠"))


def texte_gain_tout(series, gain, intervalle):
    """The all-at-once row's cell: banque_hors_tout's gain with its sign
    test's interval, and the level that interval holds where its pairs of
    layouts were too few for 95%."""
    return avec_intervalle(gain, intervalle,
                           niveau=texte_niveau(len(rapports_par_disposition(series, "tout"))))


def texte_erreur(erreur, bruit):
    if erreur < bruit:
        d = decimales_lisibles([erreur], bruit, 1)
        return f"{erreur:.{d}f} pts, within the truth's own ±{bruit:.{d}f}"
    return f"{erreur:.1f} pts"


def pct(x):
    return "n/a" if x is None else f"{x:.1f}%"


def courses(tours, drapeaux, programmes):
    """Every timed run as (column, round, in a spell, run), the columns in
    the table's order: banque_aligne, the one-out programs, all at once,
    then the two witnesses; `drapeaux` says which runs were quiet."""
    noms = {c: os.path.basename(p) for c, p in programmes.items()}
    noms.update(registres="temoin registres", memoire="temoin memoire")
    for cle, nom in noms.items():
        for k, (t, d) in enumerate(zip(tours, drapeaux)):
            for (c, r), calme in zip(t, d):
                if c == cle:
                    yield nom, k + 1, not calme, r


def ecrire_temps(tours, drapeaux, programmes, chemin):
    with open(chemin, "w") as f:
        f.write("programme\ttour\tepisode\tmur\tcpu\texecutable\tcoeur\n")
        for nom, k, episode, r in courses(tours, drapeaux, programmes):
            f.write(f"{nom}\t{k}\t{int(episode)}\t{r['mur']:.5f}\t{r['cpu']:.5f}\t"
                    f"{r.get('executable', nom)}\t{r.get('coeur', '')}\n")


def dessiner_bruit(tours, drapeaux, programmes, chemin):
    """Every run's CPU time against the median of its program's quiet runs,
    one column per program, the witnesses last; runs set aside in red."""
    par_nom = {}
    for nom, _, episode, r in courses(tours, drapeaux, programmes):
        par_nom.setdefault(nom, []).append((episode, r["cpu"]))
    graphiques.bande(par_nom, {n for n in par_nom if n.startswith("temoin")}, chemin)


def bornes_fonction(source, nom):
    """First and last line of the definition of `nom` in the source text."""
    lignes = source.splitlines()
    for i, ligne in enumerate(lignes):
        if re.search(r"\b" + re.escape(nom) + r"\(", ligne) and not ligne.startswith((" ", "/")) \
                and not ligne.rstrip().endswith(";"):
            for j in range(i, len(lignes)):
                if lignes[j].startswith("}"):
                    return i + 1, j + 1
    return None


def lignes_chaudes(nom, fichier, source, gcov, callgrind, perf, gprof_l):
    """The hot lines of function `nom`: {"nom", "fichier", "debut", "fin",
    "lignes": each line's cells}, or "lignes" None where the source has no
    such function."""
    bornes = bornes_fonction(source, nom)
    if bornes is None:
        return {"nom": nom, "fichier": fichier, "lignes": None}
    texte = source.splitlines()
    numeros = range(bornes[0], bornes[1] + 1)
    total_ir, total_perf, total_gprof = (sum(c.get((fichier, n), 0) for n in numeros) or 1
                                         for c in (callgrind, perf, gprof_l))
    lignes = []
    for n in numeros:
        cle = (fichier, n)
        compte, ir, ech, sec = gcov.get(cle), callgrind.get(cle, 0), perf.get(cle, 0), gprof_l.get(cle, 0)
        if n != bornes[0] and not compte and not ir and not ech and not sec:
            continue
        sans_code = compte and not ir
        ir_texte = "no code of its own" if sans_code else f"{ir:,} ({100 * ir / total_ir:.1f}%)"
        ech_texte = ("no code of its own" if sans_code and not ech else
                     f"{ech} ({100 * ech / total_perf:.1f}%)")
        lignes.append([n, f"`{texte[n - 1].strip()}`",
                       "no code" if compte is None else f"{compte:,}", ir_texte, ech_texte,
                       f"{sec:.2f} s ({100 * sec / total_gprof:.0f}%)"])
    return {"nom": nom, "fichier": fichier, "debut": bornes[0], "fin": bornes[1], "lignes": lignes}


def lire_depuis(args, **options):
    """resultats.lire of the file --from names, or the target fails saying why."""
    try:
        return resultats.lire(args.depuis, **options)
    except OSError as e:
        raise Echec(f"--from: cannot read {args.depuis}: {e.strerror}")
    except resultats.Illisible as e:
        raise Echec(f"--from: {e}")


def horloge_seule(args):
    """The quick mode: each hot spot's share from the run's own clock alone,
    banque_aligne and banque_hors_ajout run in turn between the witnesses
    (coureur.entre_temoins), within args.budget seconds; keeps the rounds
    in DOSSIER/horloge-resultats.json, writes DOSSIER/horloge.md and prints
    the table.  With --from, the same from a file it kept."""
    ecrire_horloge(args, lire_depuis(args, outil="truth-quick")[0] if args.depuis
                   else tours_horloge(args))


def tours_horloge(args, tours_voulus=15):
    programmes = {c: v[0] for c, v in lire_programmes(args.programmes).items()
                  if c in ("aligne", "ajout")}
    if set(programmes) != {"aligne", "ajout"}:
        raise Echec("the programs list has no banque_aligne or no banque_hors_ajout")
    racine = tempfile.mkdtemp(prefix="banque-verite-")
    dossier = tempfile.mkdtemp(dir=racine)
    print(f"truth: the run's own clock, {tours_voulus} rounds of banque_aligne and "
          "banque_hors_ajout between the noise's witnesses")
    hasard, salle = random.Random(17), coureur.Salle()
    tours, debut = [], time.monotonic()
    try:
        # The first round warms the caches and the files up; it is kept
        # in the file, not in the shares.
        while len(tours) < tours_voulus + 1 and (time.monotonic() - debut <= args.budget
                                                 or len(tours) < 2):
            courses = [(c, [p], True) for c, p in programmes.items()]
            hasard.shuffle(courses)
            tours.append(coureur.entre_temoins(courses, args.temoin, dossier, salle=salle))
    except RuntimeError as e:
        raise Echec(str(e))
    finally:
        shutil.rmtree(racine)
    resultats.ecrire(os.path.join(args.dossier, "horloge-resultats.json"), tours,
                     {c: {"command": [p]} for c, p in programmes.items()},
                     {"tool": "truth-quick", "budget": args.budget})
    return tours


def ecrire_horloge(args, tours):
    drapeaux = coureur.calmes(tours)
    calmes = []
    for t, d in list(zip(tours, drapeaux))[1:]:
        runs = {c: r for (c, r), k in zip(t, d) if k and c in ("aligne", "ajout")}
        if len(runs) == 2:
            calmes.append(runs)
    if not calmes:
        raise Echec(f"no round of {len(tours) - 1} had both programs quiet: the machine is too "
               "noisy now; run it again")
    parts = {}
    for p in POINTS:
        # The appended lines' share: the report phase less banque_hors_ajout's.
        valeurs = [(t["aligne"]["phases"][PHASES[p]]
                    - (t["ajout"]["phases"][PHASES[p]] if p == "ajout" else 0))
                   / t["aligne"]["cpu"] for t in calmes]
        parts[p] = (statistics.median(valeurs), estimateurs.intervalle_mediane(valeurs))
    niveau = f"{100 * estimateurs.niveau_mediane(len(calmes)):g}%"
    ordre = sorted(POINTS, key=lambda p: -parts[p][0])
    lignes = [[f"`{POINTS[p][0][0]}`", avec_intervalle(*parts[p])] for p in ordre]
    table = pages.tableau(["Hot spot", f"In-run clock: share of the run ({niveau} interval)"],
                          lignes, "lr")
    with open(os.path.join(args.dossier, "horloge.md"), "w") as f:
        f.write(pages.rendre("horloge.md.j2", dict(calmes=len(calmes), tours=len(tours) - 1,
                                                   niveau=niveau, table=table)))
    print(table)
    print(f"truth: the hottest, by the run's own clock: {POINTS[ordre[0]][0][0]}")
    print(f"truth: {os.path.join(args.dossier, 'horloge.md')}")


def preparer(args, racine):
    """The plan: the programs to time, each checked to print banque's summary
    and write its report, and the hot functions' offsets modulo 64, the
    same in every aligned program.  Exits naming the program that fails."""
    chemins = lire_programmes(args.programmes)
    if args.deplaces:
        for cle, autres in lire_programmes(args.deplaces).items():
            chemins.setdefault(cle, []).extend(autres)
    if set(chemins) != set(POINTS) | {"aligne", "tout"}:
        raise Echec(f"the programs list {sorted(chemins)}, not the hot spots {sorted(POINTS)}, "
               "banque_aligne and banque_hors_tout")
    # Each key's first program, its layout as built: the table's names.
    programmes = {c: v[0] for c, v in chemins.items()}
    tous = [c for liste in chemins.values() for c in liste]
    layouts = [ligne[2] for ligne in lignes_tsv(args.dispositions)]

    print("truth: checking that every program writes banque's report and summary")
    attendu = coureur.executer_sorties(args.banque, tempfile.mkdtemp(dir=racine))
    # The other layouts of the timed programs differ only by a block of code
    # that never runs: their reports are checked in their first timed runs.
    # No check is a timing: two at a time, one a core.
    a_verifier = list(programmes.values()) + [args.rapide] + layouts
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as travaux:
        sorties = list(travaux.map(
            lambda p: coureur.executer_sorties(p, tempfile.mkdtemp(dir=racine)), a_verifier))
    for programme, sortie in zip(a_verifier, sorties):
        if sortie != attendu:
            raise Echec(f"{os.path.basename(programme)} does not print banque's summary and report")

    print("truth: checking where the hot functions start")
    noms = [n for inclusives, _ in POINTS.values() for n in inclusives] + ["longueur"]
    decalages = {}
    alignes = [l for l in layouts if "_aligne_" in os.path.basename(l)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as travaux:
        symboles = list(travaux.map(lambda p: adresses(p, noms), tous + alignes))
    for programme, trouvees in zip(tous + alignes, symboles):
        for nom, a in trouvees.items():
            decalages.setdefault(nom, {})[os.path.basename(programme)] = a % 64
    for nom, par_programme in decalages.items():
        if len(set(par_programme.values())) != 1:
            raise Echec(f"{nom} starts at different offsets modulo 64: {par_programme}")
    defaut = {n: a % 64 for n, a in adresses(args.banque, noms).items()}
    return dict(attendu=attendu, chemins=chemins, decalages=decalages, defaut=defaut,
                programmes=programmes)


def mesurer_tout(args, racine, releve):
    """The measures: the layout builds' rounds, the timed rounds planned from
    their pilot (the layouts' spread a level of the plan), then every
    profile.  Raises RuntimeError naming a program that fails."""
    attendu, chemins, programmes = releve["attendu"], releve["chemins"], releve["programmes"]
    dispositions_ = len(chemins["aligne"])
    print(f"truth: timing {len(programmes)} programs in {dispositions_} layouts each and the "
          f"noise's witnesses, rounds planned to the precision, within {args.budget:.0f} s")
    debut_chrono = time.monotonic()
    tours, besoin_max, etat_plan = chronometrer(chemins, args.temoin, args.budget, racine,
                                                rapport=attendu[1])
    duree_chrono = time.monotonic() - debut_chrono
    print(f"truth: timed in {duree_chrono:.0f} s")

    print(f"truth: the layout builds, {args.budget_disposition:.0f} s")
    temps_dispositions, ecartees_disp, toutes_disp = dispositions(
        args.dispositions, args.budget_disposition, args.temoin, racine)
    effets = {sorte: estimateurs.effet_disposition(par) for sorte, par in temps_dispositions.items()}

    # No profile below is a timing: they share the two cores, the valgrind
    # tools' long runs beside the rest.
    print("truth: profiling (gprof, perf, callgrind, gcov, cachegrind), two at a time")
    try:
        laisse = options_perf.options(999, "dwarf,65528")[1]
        avec_perf = True
        if laisse:
            print(f"truth: perf's {laisse}")
    except options_perf.PerfRefuse as e:
        avec_perf = False
        print(f"truth: perf's columns are left empty: {e}")
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as travaux:
        t_callgrind = travaux.submit(profil_callgrind, args.banque, racine)
        t_cache_banque = travaux.submit(profil_cachegrind, args.banque, racine)
        t_gprof = travaux.submit(profil_gprof, args.prof, racine)
        t_perfs = [travaux.submit(echantillons_perf, p, racine) if avec_perf else None
                   for p in (args.banque, args.prof)]
        t_gcov = travaux.submit(comptes_gcov, args.couverture, args.objets, racine)
        t_cache_rapide = travaux.submit(profil_cachegrind, args.rapide, racine)
    gprof_propre, gprof_inclusif, gprof_lignes = t_gprof.result()
    ech_banque, ech_prof = (t.result() if t else None for t in t_perfs)
    perf_propre, perf_enfants = parts_perf(ech_banque) if ech_banque else (None, None)
    perf_prof = parts_perf(ech_prof)[1] if ech_prof else None
    perf_lignes = lignes_perf(ech_banque, args.banque) if ech_banque else {}
    callgrind, callgrind_lignes = t_callgrind.result()
    gcov = t_gcov.result()
    cache_banque, cache_rapide = t_cache_banque.result(), t_cache_rapide.result()
    return dict(besoin_max=besoin_max, cache_banque=cache_banque, cache_rapide=cache_rapide,
                callgrind=callgrind, callgrind_lignes=callgrind_lignes, dispositions_=dispositions_,
                duree_chrono=duree_chrono, ecartees_disp=ecartees_disp, effets=effets,
                etat_plan=etat_plan, gcov=gcov, gprof_inclusif=gprof_inclusif,
                gprof_lignes=gprof_lignes, gprof_propre=gprof_propre, perf_enfants=perf_enfants,
                perf_lignes=perf_lignes, perf_prof=perf_prof, perf_propre=perf_propre, tours=tours,
                toutes_disp=toutes_disp)


def analyser(releve):
    """The analysis: quiet runs, every share with its interval, the closures,
    and each tool's shares.  Exits when the table does not close."""
    programmes, tours = releve["programmes"], releve["tours"]
    drapeaux = coureur.calmes(tours)
    series = coureur.series_calmes(tours, drapeaux)
    jugees = [calme for t, d in zip(tours, drapeaux) for (c, _), calme in zip(t, d)
              if c != "memoire"]
    ecartees = jugees.count(False)
    quiets = min(len(series.get(c, [])) for c in programmes)
    # Too few quiet runs to leave the others out: the table counts them all
    # and its heading says so, rather than leave the learner with nothing.
    tout_compte = quiets < 3
    if tout_compte:
        print(f"truth: some program had only {quiets} quiet runs in {len(tours)} rounds: every "
              "run counts, and the table says that the run was noisy")
        series = coureur.series_calmes(tours, [[True] * len(t) for t in tours])
        quiets = min(len(series.get(c, [])) for c in programmes)
    quiets_max = max(len(series.get(c, [])) for c in programmes if c != "aligne")
    figures = parts_et_intervalles(series, POINTS)
    verite, intervalles, horloge, intervalles_horloge = (
        {p: figures[p][t][k] for p in POINTS} for t in TEMOINS for k in (0, 1))
    (somme_hors, i_somme_hors, gain_tout_v, i_gain_tout, ecart_hors, i_ecart_hors,
     refus) = fermeture(series, POINTS)
    somme_horloge, i_somme_horloge, _, _, ecart_horloge, i_ecart_horloge, _ = fermeture(
        series, POINTS, "horloge")
    # What banque_hors_tout still spends in the hot spots' phases, its fast
    # twins, and outside every phase, as shares of banque_aligne's run: the
    # clock's sum counts neither, so it need not equal the gain.
    bases = bases_des_tours(series["aligne"])
    phases_chaudes = {PHASES[p] for p in POINTS if p != "ajout"}
    tout_apparies = [r for r in series["tout"] if r.get("tour") in bases]
    jumeaux_tout = statistics.median(sum(v for ph, v in r["phases"].items() if ph in phases_chaudes)
                                     / bases[r["tour"]] for r in tout_apparies)
    dehors_tout = statistics.median((r["cpu"] - sum(r["phases"].values())) / bases[r["tour"]]
                                    for r in tout_apparies)
    bruyant = tout_compte or ecartees > FRACTION_BRUYANTE * len(jugees)
    jugement = jugement_fermeture(series, POINTS, refus, i_somme_hors, bruyant)
    if jugement == "refused":
        raise Echec("the table does not close: " + refus)
    ailleurs = sum(v for p in POINTS for ph, v in causes(series, p).items() if ph != PHASES[p])
    lecture = mediane(series["aligne"], "lecture")

    estim = estimations([releve[c] for c, _ in OUTILS])
    ordre = sorted(POINTS, key=lambda p: -verite[p])
    return dict(ailleurs=ailleurs, bruyant=bruyant, dehors_tout=dehors_tout, drapeaux=drapeaux,
                ecart_horloge=ecart_horloge, ecart_hors=ecart_hors, ecartees=ecartees, estim=estim,
                figures=figures, gain_tout_v=gain_tout_v, horloge=horloge,
                i_ecart_horloge=i_ecart_horloge, i_ecart_hors=i_ecart_hors, i_gain_tout=i_gain_tout,
                i_somme_horloge=i_somme_horloge, i_somme_hors=i_somme_hors, intervalles=intervalles,
                jugement=jugement, intervalles_horloge=intervalles_horloge, jugees=jugees,
                jumeaux_tout=jumeaux_tout, lecture=lecture, ordre=ordre, quiets=quiets,
                quiets_max=quiets_max, refus=refus, series=series, somme_horloge=somme_horloge,
                somme_hors=somme_hors, tout_compte=tout_compte, verite=verite)


def se_recouvrent(i, j):
    return i[0] <= j[1] and j[0] <= i[1]


def niveaux_des_parts(series):
    """Each hot spot's texte_niveau of its two witnesses: an interval of too
    few runs for 95% says what it holds; the appended lines' clock interval
    is a bootstrap's."""
    return {p: (texte_niveau(len(rapports_par_disposition(series, p))),
                texte_niveau(len(parts_horloge_par_disposition(series, p)))
                if p != "ajout" else "") for p in POINTS}


def texte_ecart(x, i, unite="pts"):
    """A closure's difference and its interval, in points, to the digits at
    which its judged ends read beyond 0, as its refusal prints them."""
    d = decimales_lisibles([100 * i[0], 100 * i[1]], 0.0, 1)
    return f"{100 * x:+.{d}f} {unite} ({100 * i[0]:+.{d}f} … {100 * i[1]:+.{d}f})"


def notes_des_outils(etalons_, estim):
    """Each tool's mean absolute error and order kept, as the table's last
    two rows print them; "n/a" for a tool without figures."""
    erreurs, rangs = [], []
    for c, _ in OUTILS:
        if any(estim[p][c] is None for p in POINTS):
            erreurs.append("n/a")
            rangs.append("n/a")
            continue
        erreur_, bruit_, meme, distincts = note(etalons_, {p: estim[p][c] for p in POINTS})
        erreurs.append(texte_erreur(erreur_, bruit_))
        rangs.append(f"{'yes' if meme == distincts else 'no'} ({meme}/{distincts})")
    return erreurs, rangs


def contexte_parts(r):
    """The first table's cells: each hot spot's two witnesses and every
    tool's share, the closure's rows and each tool's grade."""
    verite, intervalles, horloge, intervalles_horloge, estim, series = (r[k] for k in (
        "verite", "intervalles", "horloge", "intervalles_horloge", "estim", "series"))
    etalons_ = etalons(verite, intervalles, horloge, intervalles_horloge)
    niveaux = niveaux_des_parts(series)
    parts = []
    for p in r["ordre"]:
        hors, par_horloge = cellules_temoins((verite[p], intervalles[p], niveaux[p][0]),
                                             (horloge[p], intervalles_horloge[p], niveaux[p][1]),
                                             etalons_[p][2] == "clock")
        parts.append({"nom": POINTS[p][0][0], "hors": hors, "horloge": par_horloge,
                      "outils": [pct(estim[p][c]) for c, _ in OUTILS]})
    erreurs, rangs = notes_des_outils(etalons_, estim)
    # The sum to the digits at which its interval's end reads beyond 100%.
    chiffres_somme = decimales_lisibles([100 * r["i_somme_hors"][0]], 100.0, 1)
    return dict(
        outils=[t for _, t in OUTILS], parts=parts, erreurs=erreurs, rangs=rangs,
        somme_hors=avec_intervalle(r["somme_hors"], r["i_somme_hors"], chiffres=chiffres_somme),
        somme_horloge=avec_intervalle(r["somme_horloge"], r["i_somme_horloge"]),
        gain_tout=texte_gain_tout(series, r["gain_tout_v"], r["i_gain_tout"]),
        ecart_hors=texte_ecart(r["ecart_hors"], r["i_ecart_hors"]),
        ecart_horloge=texte_ecart(r["ecart_horloge"], r["i_ecart_horloge"]),
        non_jugee=r["jugement"] == "not judged")


def texte_borne(x, i, niveau):
    """What fixing a hot spot of share x alone can gain at most, by Amdahl's
    law (the run takes 1 - x of its time once that share costs nothing),
    and at the ends of its interval."""
    return f"{1 / (1 - x):.2f}× ({1 / (1 - i[0]):.2f} … {1 / (1 - i[1]):.2f}{niveau})"


def contexte_bornes(r):
    niveaux = niveaux_des_parts(r["series"])
    return [{"nom": POINTS[p][0][0],
             "hors": texte_borne(r["verite"][p], r["intervalles"][p], niveaux[p][0]),
             "horloge": texte_borne(r["horloge"][p], r["intervalles_horloge"][p], niveaux[p][1])}
            for p in r["ordre"]]


def contexte_desaccords(r):
    """The hot spots whose witnesses' intervals do not overlap, each with
    the three phases besides its own that its one-out runs moved most."""
    desaccords = []
    for p in r["ordre"]:
        if se_recouvrent(r["intervalles"][p], r["intervalles_horloge"][p]):
            continue
        c = causes(r["series"], p)
        propre = PHASES[p]
        autres = sorted(((ph, v) for ph, v in c.items() if ph != propre),
                        key=lambda x: -abs(x[1]))[:3]
        desaccords.append({"nom": POINTS[p][0][0], "hors": f"{100 * r['verite'][p]:.1f}",
                           "horloge": f"{100 * r['horloge'][p]:.1f}", "phase": propre,
                           "economie": f"{100 * c[propre]:.1f}",
                           "autres": [(ph, f"{100 * v:+.1f}") for ph, v in autres]})
    return desaccords


def plus_petit_ecart(r, fortes):
    """The largest difference of the two witnesses that their overlapping
    intervals could hide, in points, over the shares of SEUIL_FORTE or more
    (fortes) or the rest."""
    figures = r["figures"]
    ecarts = [(figures[p]["hors"][1][1] - figures[p]["hors"][1][0] +
               figures[p]["horloge"][1][1] - figures[p]["horloge"][1][0]) / 2
              for p in POINTS if (abs(r["verite"][p]) >= SEUIL_FORTE) == fortes]
    return f"{100 * max(ecarts) if ecarts else 0.0:.1f}"


def demi_largeurs(figures, fortes):
    """Each witness's widest half-width, in points, over the shares of
    SEUIL_FORTE or more (fortes) or the rest."""
    def plus_large(t):
        demis = [(figures[p][t][1][1] - figures[p][t][1][0]) / 2 for p in POINTS
                 if (abs(figures[p][t][0]) >= SEUIL_FORTE) == fortes]
        return max(demis or [0.0])
    return {t: f"{100 * plus_large(t):.2f}" for t in TEMOINS}


def contexte_avertissements(r):
    """What the warnings above the table say: a noisy run, a precision not
    reached and why, a closure shown and not judged, or one refused."""
    etat_plan, refus = r["etat_plan"], r["refus"]
    return dict(
        bruyant=r["bruyant"], tout_compte=r["tout_compte"], atteint=etat_plan["atteint"],
        dans_le_budget=etat_plan["dans_le_budget"], dispositions_plan=etat_plan["dispositions"],
        hors_de_portee=[POINTS[p][0][0] if p in POINTS else "banque_hors_tout"
                        for p in etat_plan["hors_de_portee"]],
        refus=refus[0].upper() + refus[1:] if refus else None,
        ailleurs=f"{100 * abs(r['ailleurs']):.1f}", ailleurs_plus_long=r["ailleurs"] < 0)


def contexte_methode(args, r):
    """The figures of the paragraphs on how the run was timed and judged."""
    series, etat_plan = r["series"], r["etat_plan"]
    tri = r["verite"]["tri"]
    return dict(
        centiles=[f"{100 * (1 - NIVEAU_FERMETURE) / 2:g}",
                  f"{100 * (1 + NIVEAU_FERMETURE) / 2:g}"],
        bases_par_tour=BASES_PAR_TOUR, dispositions=r["dispositions_"], tours_pilote=TOURS_PILOTE,
        part_des_runs=None if etat_plan["part_des_runs"] is None else
        f"{100 * etat_plan['part_des_runs']:.0f}",
        par_paire=etat_plan["par_paire"], budget=f"{args.budget:.0f}", tours=len(r["tours"]),
        duree_chrono=f"{r['duree_chrono']:.0f}", ecartees=r["ecartees"], jugees=len(r["jugees"]),
        quiets_aligne=len(series["aligne"]), quiets=r["quiets"], quiets_max=r["quiets_max"],
        besoin_max=r["besoin_max"], largeurs=demi_largeurs(r["figures"], True),
        largeurs_faibles=demi_largeurs(r["figures"], False),
        lecture=f"{1e9 * r['lecture']:.0f}", lectures=len(PHASES) + 4,
        paires_fermeture=paires_de_la_fermeture(series, POINTS),
        paires_fermeture_min=PAIRES_FERMETURE,
        demi_ecart=f"{50 * (r['i_ecart_hors'][1] - r['i_ecart_hors'][0]):.1f}",
        jumeaux_tout=f"{100 * r['jumeaux_tout']:.1f}", dehors_tout=f"{100 * r['dehors_tout']:.1f}",
        plus_petit_ecart=[plus_petit_ecart(r, True), plus_petit_ecart(r, False)],
        tri=f"{100 * tri:.{decimales_lisibles([100 * tri], 1.0, 1)}f}", tri_sous_un=tri < 0.01,
        mediane_cpu=f"{1000 * mediane(series['aligne']):.0f}",
        mediane_mur=f"{1000 * mediane(series['aligne'], 'mur'):.0f}",
        seuil_episode=f"{100 * coureur.SEUIL_EPISODE:.0f}",
        effet_detectable=f"{100 * estimateurs.EFFET_DETECTABLE:.0f}")


def cellules_disposition(e):
    """A layout row's cells past its first, from effet_disposition's
    figures; None for too few quiet runs of these builds to compare them
    (the row stays, for the pages that quote it).  The p-value and the
    power to the digits at which they read on the side of 0.05 and 80%
    that the verdict took."""
    if e is None:
        return None
    puissance = 100 * e["puissance"]
    return [len(e["medianes"]), f"{100 * e['etendue']:.1f}%", f"{100 * e['bruit']:.1f}%",
            avec_intervalle(e["ecart"], e["intervalle"]),
            f"{e['p']:.{decimales_lisibles([e['p']], 0.05, 3)}f}",
            f"{puissance:.{decimales_lisibles([puissance], 80.0, 0)}f}%",
            estimateurs.verdict_disposition(e)]


def contexte_dispositions(r):
    return dict(
        dispositions_lignes=[{"titre": titre,
                              "effet": cellules_disposition(r["effets"].get(sorte))}
                             for sorte, titre in (("defaut", "default"), ("aligne", "aligned"))],
        decalages=[(n, next(iter(v.values()))) for n, v in sorted(r["decalages"].items())],
        decalages_defaut=sorted(r["defaut"].items()),
        ecartees_disp=r["ecartees_disp"], toutes_disp=r["toutes_disp"])


def contexte_lignes(args, r):
    """The hot functions' lines, each function's read from --sources."""
    sources, fonctions = {}, []
    for nom in FONCTIONS_CHAUDES:
        fichier = "rapport.cpp" if nom == "longueur" else "analyses.cpp"
        if fichier not in sources:
            with open(os.path.join(args.sources, fichier)) as f:
                sources[fichier] = f.read()
        fonctions.append(lignes_chaudes(nom, fichier, sources[fichier], r["gcov"],
                                        r["callgrind_lignes"], r["perf_lignes"],
                                        r["gprof_lignes"]))
    return fonctions


def chiffres_cachegrind(e):
    """A function's Ir, D1 misses, LL misses and mispredicted branches."""
    if e is None:
        return ["—"] * 4
    return [f"{e.get('Ir', 0):,}", f"{e.get('D1mr', 0) + e.get('D1mw', 0):,}",
            f"{e.get('DLmr', 0) + e.get('DLmw', 0) + e.get('ILmr', 0):,}",
            f"{e.get('Bcm', 0) + e.get('Bim', 0):,}"]


def somme_evenements(profil, noms):
    presents = [profil[n] for n in noms if n in profil]
    if not presents:
        return None
    return {k: sum(f.get(k, 0) for f in presents) for k in presents[0]}


def contexte_caches(r):
    """The cachegrind table's rows: each hot spot's naive functions beside
    their twins, then each program's whole run."""
    cache_banque, cache_rapide = r["cache_banque"], r["cache_rapide"]
    caches = []
    for point in r["ordre"]:
        naives, jumeaux = POINTS[point][1], JUMEAUX[point]
        caches.append({"naives": [n for n in naives if n in cache_banque],
                       "banque": chiffres_cachegrind(somme_evenements(cache_banque, naives)),
                       "jumeaux": [n for n in jumeaux if n in cache_rapide],
                       "rapide": chiffres_cachegrind(somme_evenements(cache_rapide, jumeaux))})
    evenements = ("Ir", "D1mr", "D1mw", "DLmr", "DLmw", "ILmr", "Bcm", "Bim")
    caches_tout = [(nom, chiffres_cachegrind({k: sum(f.get(k, 0) for f in e.values())
                                              for k in evenements}))
                   for e, nom in ((cache_banque, "banque"), (cache_rapide, "banque_rapide"))]
    return {"caches": caches, "caches_tout": caches_tout}


def contexte_page(args, r):
    """Every value the page's template takes."""
    return dict(contexte_parts(r), **contexte_avertissements(r), **contexte_methode(args, r),
                **contexte_dispositions(r), **contexte_caches(r), bornes=contexte_bornes(r),
                desaccords=contexte_desaccords(r), fonctions=contexte_lignes(args, r))


def ecrire(args, r):
    """Writes DOSSIER/verite.md (mesures/gabarits/verite.md.j2), verite.svg,
    bruit.svg and temps.tsv; prints the first table."""
    page = pages.gabarit("verite.md.j2").make_module(contexte_page(args, r))
    with open(os.path.join(args.dossier, "verite.md"), "w") as f:
        f.write(str(page))
    graphiques.parts(r["verite"], r["intervalles"], r["horloge"], r["intervalles_horloge"],
                     r["estim"], {p: POINTS[p][0][0] for p in POINTS}, OUTILS,
                     os.path.join(args.dossier, "verite.svg"))
    dessiner_bruit(r["tours"], r["drapeaux"], r["programmes"],
                   os.path.join(args.dossier, "bruit.svg"))
    ecrire_temps(r["tours"], r["drapeaux"], r["programmes"],
                 os.path.join(args.dossier, "temps.tsv"))
    print(page.table_des_parts())
    print(f"truth: {os.path.join(args.dossier, 'verite.md')}")


def lire_arguments():
    """The command line, checked: the whole table needs every program and
    every tool; the quick mode, the programs list alone."""
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("--programmes")
    arguments.add_argument("--deplaces",
                           help="the same programs in other layouts (build/verite/"
                                "programmes_deplaces.tsv), timed in turn with them")
    for option in ("banque", "prof", "rapide", "couverture", "objets", "sources"):
        arguments.add_argument("--" + option)
    arguments.add_argument("--dispositions",
                           help="the layout builds (build/verite/dispositions.tsv)")
    arguments.add_argument("--construire",
                           help="the build's folder where to build the layout builds, "
                                "build/variantes (default: they must exist)")
    arguments.add_argument("--temoin", help="the noise's witness program")
    arguments.add_argument("--horloge-seule", action="store_true",
                           help="the quick mode: only the run's own clock, from banque_aligne "
                                "and banque_hors_ajout, no profiler; about a minute")
    arguments.add_argument("dossier")
    arguments.add_argument("--from", dest="depuis", metavar="FILE",
                           help="write the pages again from the measures a run kept in its "
                                "resultats.json, measuring nothing (needs only --sources)")
    arguments.add_argument("--budget", type=float, default=140.0,
                           help="seconds of timed rounds at most (default 140; the build's "
                                "BANQUE_VERITE_BUDGET)")
    arguments.add_argument("--budget-disposition", type=float, default=40,
                           help="seconds of the layout builds' rounds (default 40)")
    args = arguments.parse_args()
    mesure = not args.horloge_seule and not args.depuis
    if args.horloge_seule:
        if not args.depuis and (args.programmes is None or args.temoin is None):
            arguments.error("the quick mode needs --programmes and --temoin")
    elif args.depuis:
        if args.sources is None:
            arguments.error("--from needs --sources, whose lines the table quotes")
    else:
        manquantes = [o for o in ("programmes", "banque", "prof", "rapide", "couverture",
                                  "objets", "sources", "dispositions", "temoin")
                      if getattr(args, o) is None]
        if manquantes:
            arguments.error("the whole table needs --" + ", --".join(manquantes))
        absent = coureur.outil_absent(("valgrind", "callgrind_annotate", "gprof", "gcov", "nm",
                                       "addr2line"))
        if absent:
            raise Echec(f"{absent} is not installed (apt-get install valgrind binutils gcc)")
    os.makedirs(args.dossier, exist_ok=True)
    if mesure:
        construire(args)
    return args


def garder(args, releve):
    """Keeps the measures in DOSSIER/resultats.json, for --from."""
    programmes = {c: {"command": [chemin]} for c, chemin in releve["programmes"].items()}
    reglages = {"tool": "truth", "budget": args.budget,
                "budget_disposition": args.budget_disposition}
    mesures = {k: v for k, v in releve.items() if k not in ("tours", "attendu")}
    resultats.ecrire(os.path.join(args.dossier, "resultats.json"), releve["tours"], programmes,
                     reglages, mesures=mesures)


def relire(args):
    """The measures that a run kept, as that run had them."""
    tours, _, reglages, mesures = lire_depuis(args, avec_mesures=True, outil="truth")
    args.budget, args.budget_disposition = reglages["budget"], reglages["budget_disposition"]
    return dict(mesures, tours=tours)


def mesurer(args, etape):
    racine = tempfile.mkdtemp(prefix="banque-verite-")
    try:
        releve = preparer(args, racine)
        etape("checks")
        releve.update(mesurer_tout(args, racine, releve))
        etape("measures")
    except RuntimeError as e:
        raise Echec(str(e))
    shutil.rmtree(racine)
    garder(args, releve)
    return releve


def main():
    args = lire_arguments()
    if args.horloge_seule:
        return horloge_seule(args)
    durees, debut = [], time.monotonic()

    def etape(nom):
        nonlocal debut
        durees.append(f"{nom} {time.monotonic() - debut:.0f} s")
        debut = time.monotonic()
    releve = relire(args) if args.depuis else mesurer(args, etape)
    releve.update(analyser(releve))
    etape("analysis")
    ecrire(args, releve)
    etape("writing")
    print("truth: " + ", ".join(durees))


if __name__ == "__main__":
    try:
        main()
    except Echec as e:
        print(f"truth: FAILED: {e}", file=sys.stderr)
        sys.exit(1)
