#!/usr/bin/env python3
"""The optimisation walk-through: from banque to the floor, one profiled step
at a time.

    parcours.py ETAPES.TSV BANQUE_PROF DOSSIER --prix-faute PRIX_FAUTE --temoin TEMOIN
                [--precision F] [--budget S] [--pilote N]

ETAPES.TSV lists the programs the build made (order, step, hot spot replaced,
path).  For every program this script

  1. checks that it prints banque's summary and writes banque's rapport.txt,
     byte for byte;
  2. counts its instructions with callgrind, its page faults and where they
     happen, and the kernel's share of its time (perf), and ranks the hot
     spots that are still naive.  The algorithms are ranked by instructions,
     which every machine counts alike: the next step must replace the first
     of them, or the script fails, naming both.  Past them, by a cost model
     of instructions and page faults priced on this machine (PRIX_FAUTE
     times first touches of fresh pages against none): the steps keep their
     order, and where this machine's model ranks otherwise the page says so;
  3. times it as a whole process in CPU time (user + system), all programs
     interleaved in a new random order each round, each run on one core
     between runs of the memory witness TEMOIN, and only the runs whose
     witnesses ran quiet counted (coureur.py); each pair of adjacent
     steps runs together in as many rounds as the median of their ratio
     within a round needs to be known within +-F (planned from N pilot
     rounds), within S seconds of runs for each program;

then writes DOSSIER/walkthrough.md (the table, each step's change against
the one before or "within noise") and DOSSIER/walkthrough.svg (the chart).
The order gprof's flat profile of banque_prof gives is measured and
recorded beside it.  With --reference-commit, banque_rapide of that commit
is built from the source tree's history and measured side by side with
today's and the floor.

Standard library, and Jinja2 for the page (pages.py).  Exits 2, in one line,
when a check fails or a program cannot be timed.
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

from lecteurs import (compter_noyau, lignes_callgrind, lignes_tsv, lire_callgrind_annote,
                      lire_gprof_plat, lire_perf_par_fonction, nom_callgrind)
import coureur
import estimateurs
import graphiques
import pages
import plan
import resultats
import variantes
from points_chauds import POINTS_CHAUDS

# Where each hot spot's cost lies in a profile: the functions whose inclusive
# instruction counts make it up, in the build where it is still to be
# replaced.
FONCTIONS = {
    **{p.cle: [p.naive] for p in POINTS_CHAUDS},
    "copies": ["nb_clients_distincts_rapide", "nb_paires_opposees_rapide"],
    # The lookups are inlined into the loop of queries, which also draws them.
    "index": ["indexer_par_id", "somme_des_requetes_rapide"],
    "format": ["mettre_en_page"],
    "ecriture": ["ecrire_rapport"],
}
# Past the algorithms, what is left is formatting, memory and the kernel:
# these hot spots are ranked by the cost model, which prices page faults too.
BLOC = "bloc"
STATIQUE = "statique"
# A page fault in one of these happens in the run's own data: its records,
# tables and report, which one block with a huge page takes in one fault.
DONNEES = re.compile(r"^(generer_transactions|indexer|rechercher|somme_des_requetes|compter_|"
                     r"nb_|total_|trier|meilleure|mettre_en_page|ajouter|empreinte|main$|__mem|mem|_int_malloc|sysmalloc|"
                     r"malloc|operator new|std::)")
# The C++ runtime's start-up has no function of its own: it is the work done
# in libstdc++ and libgcc_s, and what the loader does beyond what it does for
# the floor, which links the C library alone.
DEMARRAGE = "demarrage"
BIBLIOTHEQUES_CXX = ("libstdc++", "libgcc_s")
CHARGEUR = "ld-linux"

DESCRIPTIONS = {
    **{p.cle: p.description for p in POINTS_CHAUDS},
    "copies": "sorted working copies of two twins → a table of clients seen; pairs, and categories by amount range, from the sorted order",
    "index": "hashed index of positions → table of amounts addressed by the identifier",
    DEMARRAGE: "loading libstdc++ and libgcc_s → linked into the program",
    "format": "`mettre_en_page`: `snprintf` into a line, then appended → digits written straight into the report",
    "bloc": "one allocation per table, 4 KiB pages → one 2 MiB block, one huge page (`madvise`)",
    "ecriture": "`ecrire_rapport`: stdio → one `write` of the known length",
    "statique": "the loader and the C library's relocations → linked statically",
}


class Echec(Exception):
    """A check or a run that failed.  Raised, not exited on: gain.py borrows
    these helpers and says the failure in its own name."""


def verifier_sorties(programmes, reference, racine):
    """The fingerprint of `reference`'s summary; fails naming every
    program whose summary or rapport.txt is not the same as its."""
    ecarts = []
    try:
        with tempfile.TemporaryDirectory(dir=racine) as dossier:
            attendu = coureur.executer_sorties(reference, dossier)
            for programme in programmes:
                # The report of the run before would stand in for a missing one.
                os.remove(os.path.join(dossier, "rapport.txt"))
                obtenu = coureur.executer_sorties(programme, dossier)
                for quoi, a, b in zip(("summary", "rapport.txt"), obtenu, attendu):
                    if a != b:
                        ecarts.append(f"{os.path.basename(programme)}: {quoi} differs")
    except RuntimeError as e:
        raise Echec(str(e)) from None
    if ecarts:
        raise Echec("not the same outputs as banque:\n  " + "\n  ".join(ecarts))
    return attendu[0].decode().strip().splitlines()[-1].split(":")[-1].strip()


def sortie_de(commande, check=True, **options):
    """The text a command prints."""
    return subprocess.run(commande, capture_output=True, text=True, check=check,
                          **options).stdout


def profil_callgrind(programme, racine):
    """Inclusive instructions per function, self instructions per object,
    and the program's total, from one callgrind run."""
    with tempfile.TemporaryDirectory(dir=racine) as dossier:
        sortie = os.path.join(dossier, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={sortie}",
                        programme], cwd=dossier, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        # --auto=no: the annotated source that follows the table has lines of
        # the same form, which would count as functions.
        inclusif, _ = lire_callgrind_annote(sortie_de(
            ["callgrind_annotate", "--auto=no", "--inclusive=yes", "--threshold=100", sortie]))
        lignes, total = lignes_callgrind(sortie_de(
            ["callgrind_annotate", "--auto=no", "--threshold=100", sortie]))
    propre, par_objet = {}, {}
    for n, champ, objet in lignes:
        nom = nom_callgrind(champ)
        propre[nom] = propre.get(nom, 0) + n
        objet = os.path.basename(objet or "")
        par_objet[objet] = par_objet.get(objet, 0) + n
    return {"inclusif": inclusif, "propre": propre, "objets": par_objet, "total": total}


def dans_objets(profil, prefixes):
    """Self instructions of the objects whose names start with `prefixes`."""
    return sum(n for o, n in profil["objets"].items() if o.startswith(prefixes))


def cout(point, profil, plancher):
    """Instructions the hot spot costs in this profile."""
    if point == DEMARRAGE:
        chargeur = dans_objets(profil, CHARGEUR) - dans_objets(plancher, CHARGEUR)
        return dans_objets(profil, BIBLIOTHEQUES_CXX) + max(0, chargeur)
    if point == STATIQUE:
        return dans_objets(profil, CHARGEUR)
    if point == BLOC:
        return 0
    return sum(profil["inclusif"].get(f, 0) for f in FONCTIONS[point])


def classement(profil, restants, plancher):
    return sorted(((cout(p, profil, plancher) / profil["total"], p) for p in restants), reverse=True)


def fautes_perf(programme, racine):
    """The page faults of one run, by function where each happened
    (perf record of the page-faults event, every fault), or None where perf
    cannot record."""
    if shutil.which("perf") is None:
        return None
    with tempfile.TemporaryDirectory(dir=racine) as dossier:
        donnees = os.path.join(dossier, "perf.data")
        if not perf_record(["-e", "page-faults", "-c", "1"], donnees, programme):
            return None
        return lire_perf_par_fonction(
            sortie_de(["perf", "script", "-i", donnees, "-F", "ip,sym,dso"], check=False))


def perf_record(evenement, donnees, programme):
    """Whether perf recorded one run of the program, with the options of
    `evenement`, into `donnees`; the program runs in the folder of `donnees`."""
    return subprocess.run(["perf", "record", "-q", *evenement, "-o", donnees, programme],
                          cwd=os.path.dirname(donnees), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False).returncode == 0


def part_du_noyau(programme, racine, tours=3):
    """The kernel's share of the program's cpu-clock samples (perf, one
    sample every 20 µs), over a few runs; None where perf cannot record the
    kernel's part."""
    if shutil.which("perf") is None:
        return None
    noyau = tous = 0
    with tempfile.TemporaryDirectory(dir=racine) as dossier:
        donnees = os.path.join(dossier, "perf.data")
        for _ in range(tours):
            if not perf_record(["-e", "cpu-clock", "-c", "20000"], donnees, programme):
                return None
            # A user other than root at perf_event_paranoid 2 gets the user
            # part alone, without a word: a share of 0 would be no measure.
            if "exclude_kernel: 1" in sortie_de(["perf", "evlist", "-v", "-i", donnees],
                                                check=False):
                return None
            n, t = compter_noyau(sortie_de(["perf", "script", "-i", donnees, "-F", "ip,dso"],
                                           check=False))
            noyau += n
            tous += t
    return noyau / tous if tous else None


def fautes_de(point, fautes):
    """The page faults the hot spot accounts for in one run."""
    if fautes is None:
        return 0
    if point == BLOC:
        # One fault stays: the huge page's own.
        dans_donnees = sum(n for (_, f), n in fautes.items() if DONNEES.match(f))
        return max(0, dans_donnees - 1)
    if point == STATIQUE:
        return sum(n for (o, _), n in fautes.items() if o.startswith(CHARGEUR))
    return sum(n for (_, f), n in fautes.items() if f in FONCTIONS.get(point, []))


def cout_total(profil, fautes, prix):
    nb_fautes = sum(fautes.values()) if fautes else 0
    return profil["total"] * prix["instruction"] + nb_fautes * prix["faute"]


# The golden ratio's fractional part: the rounds ranked by r times it,
# modulo 1, lie spread over all of them however many of the first are taken.
PAS_DOR = (math.sqrt(5) - 1) / 2


def calendrier(tours, hasard):
    """The rounds that run each program p tours[p] times: as many rounds as
    the most runs any program needs.  The rounds are ranked once, by
    PAS_DOR, and a program of n runs takes the first n of them: two
    programs share as many rounds as the fewer runs of the two, which their
    ratios within a round need, and each program's rounds are spread over
    all of them, so that a slow spell of the machine falls on every program
    in proportion.  Within a round, the programs in an order drawn anew."""
    nb = max(tours.values(), default=0)
    rang = {r: i for i, r in enumerate(sorted(range(nb), key=lambda r: r * PAS_DOR % 1))}
    rondes = []
    for r in range(nb):
        ronde = [p for p, n in tours.items() if rang[r] < n]
        hasard.shuffle(ronde)
        rondes.append(ronde)
    return rondes


def chronometrer(tours, temoin, racine, salle, graine=17, premier=0):
    """The rounds (coureur.entre_temoins's, on `salle`'s core, between runs
    of the memory witness `temoin`) that run each program (a path, or a
    command as a tuple) tours[p] times in the rounds calendrier draws,
    after a warm-up round that is not counted; each run says its round
    ("tour"), numbered from `premier`.  The order is drawn anew each
    round: a run pays for what the run before it left, and the fast
    programs pay most after a run that freed no huge page (in a fixed order,
    the reference, `banque_rapide`, the floor, the floor always ran right
    after `banque_rapide` and took its CPU time over the floor's from 1.10x
    to 1.23x)."""
    hasard = random.Random(graine)
    try:
        with tempfile.TemporaryDirectory(dir=racine) as dossier:
            rondes = [coureur.entre_temoins([(p, list(p) if isinstance(p, tuple) else [p], False)
                                             for p in ronde], temoin, dossier, salle=salle)
                      for ronde in [hasard.sample(list(tours), len(tours))]
                      + calendrier(tours, hasard)]
    except RuntimeError as e:
        raise Echec(f"cannot time the programs: {e}") from None
    except OSError as e:
        raise Echec(f"cannot run {e.filename}: {e.strerror}") from None
    del rondes[0]
    for tour, ronde in enumerate(rondes, start=premier):
        for _, r in ronde:
            r["tour"] = tour
    return rondes


def runs_des_rondes(rondes):
    """Every run of the rounds, the witness's under "memoire", by program,
    each saying whether it was quiet ("calme", coureur.calmes)."""
    runs = {}
    for ronde, drapeaux in zip(rondes, coureur.calmes(rondes)):
        for (p, r), calme in zip(ronde, drapeaux):
            runs.setdefault(p, []).append(dict(r, calme=calme))
    return runs


def calmes_seuls(runs):
    """The programs' quiet runs, {program: [run]}, the witness's left out.
    A run that says nothing of its witnesses (a file of runs timed without
    them) is quiet.  Fails naming a program whose every run was set aside."""
    calmes = {p: [r for r in v if r.get("calme", True)] for p, v in runs.items()
              if p != "memoire"}
    for p, v in calmes.items():
        if not v:
            nom = os.path.basename(p[0] if isinstance(p, tuple) else p)
            raise Echec(f"every run of {nom} was set aside in a noisy spell: run it again on a "
                        "quieter machine")
    return calmes


rapport_median = estimateurs.rapport_median
# The half-width of each finishing touch's gain that the plan aims at: the
# candidates of a step differ by a few percent at least.
PRECISION_CANDIDATS = 0.01
# The pilot rounds every plan of the walk-through starts from.
TOURS_PILOTE = 10
# The half-width each program's own median is planned to, as a fraction of
# it: the figure every ratio since banque leans on.
PRECISION_MEDIANE = 0.02


def planifier(pilotes, paires, precision, budget, minimum):
    """Runs of each program, fixed from its quiet pilot runs alone
    (plan.tours_voulus).  Each pair (a, b) of `paires` is given the rounds
    it needs together for the median of a's CPU time over b's within a
    round to be known within +-precision (a fraction of it) at 95%; but no
    more than the pilot's median wall time of either lets fit in `budget`
    seconds of its runs, since past that the other's runs would pair with
    none.  Each program gets what its most demanding pair asks, and at
    least what its own median needs within +-PRECISION_MEDIANE (up to three
    times `budget`), never fewer than `minimum`; calendrier makes every
    pair share them."""
    murs = {p: max(1e-6, statistics.median(x["mur"] for x in runs)) for p, runs in pilotes.items()}
    permis = {p: int(budget / mur) for p, mur in murs.items()}
    tours = {}
    for p, runs in pilotes.items():
        cpu = cpu_de(runs)
        tours[p] = plan.tours_voulus(cpu, PRECISION_MEDIANE * statistics.median(cpu),
                                     plafond=int(3 * budget / murs[p]), minimum=minimum)
    for a, b in paires:
        rapports = estimateurs.rapports_par_tour(pilotes[a], pilotes[b])
        # A pair that shared no quiet round in the pilot plans to its budget.
        n = plan.tours_voulus(rapports, precision * statistics.median(rapports or [0.0]),
                              plafond=min(permis[a], permis[b]), minimum=minimum)
        tours[a], tours[b] = max(tours[a], n), max(tours[b], n)
    return tours


def chronometrer_planifie(programmes, prevoir, racine, pilote, temoin):
    """Every run of each program and of the witness (runs_des_rondes): a
    pilot of `pilote` rounds of them all, then as many more as
    prevoir(the pilot's quiet runs) gives each, {program: rounds in all},
    all interleaved, on the core of one Salle."""
    salle = coureur.Salle()
    rondes = chronometrer({p: pilote for p in programmes}, temoin, racine, salle)
    tours = prevoir(calmes_seuls(runs_des_rondes(rondes)))
    rondes += chronometrer({p: n - pilote for p, n in tours.items() if n > pilote}, temoin,
                           racine, salle, graine=18, premier=pilote)
    return runs_des_rondes(rondes)


def cpu_de(runs):
    return [x["cpu"] for x in runs]


# What a step did to the CPU time, judged by the interval of the median of
# the ratios within a round, the step before's time over its own: a slow
# spell of the machine stretches both runs of a round and cancels in their
# ratio.
PLUS_RAPIDE, BRUIT, PLUS_LENT, INDECIS = "faster", "within noise", "slower", "cannot tell"
VERDICTS = {estimateurs.PLUS: PLUS_RAPIDE, estimateurs.MOINS: PLUS_LENT,
            estimateurs.BRUIT: BRUIT, estimateurs.INDECIS: INDECIS}


def changement(avant, apres):
    """(verdict, ratio, interval, level) of the runs `apres` against the
    runs `avant`: the ratio is the step's speed-up, rapport_median of
    avant's CPU time over apres's; the verdict is estimateurs.verdict_rapport's:
    INDECIS over too few rounds for 95%, BRUIT when the interval holds 1,
    else PLUS_RAPIDE or PLUS_LENT."""
    rapport, (bas, haut), niveau = rapport_median(avant, apres)
    return VERDICTS[estimateurs.verdict_rapport((bas, haut), niveau)], rapport, (bas, haut), niveau


def precision_atteinte(rapport, intervalle):
    """The interval's half-width as a fraction of the ratio: the
    +-precision it was measured to."""
    return (intervalle[1] - intervalle[0]) / (2 * rapport)


decimales_lisibles = estimateurs.decimales_lisibles


def texte_intervalle(intervalle, niveau, chiffres=2):
    """An interval as the tables print it, with its level where the rounds
    were too few for 95%."""
    bas, haut = intervalle
    texte = f"{bas:.{chiffres}f}–{haut:.{chiffres}f}"
    return f"({texte}, {100 * niveau:.3g}%)" if niveau < 0.95 else f"({texte})"


def chiffres_changement(c):
    """(ratio, interval, decimals) of a change as the tables print it: a
    slower step's as its time over the step before's; two decimals, more
    where a bound would read 1.00 on the other side of 1 than the verdict."""
    verdict, rapport, (bas, haut), _ = c
    if verdict == PLUS_LENT:
        rapport, bas, haut = 1 / rapport, 1 / haut, 1 / bas
    return rapport, (bas, haut), decimales_lisibles((bas, haut), 1.0, 2)


def texte_changement(c):
    """A step's change as the tables print it: no factor for a change within
    the noise, only the interval that holds 1."""
    verdict, niveau = c[0], c[3]
    rapport, intervalle, d = chiffres_changement(c)
    texte = texte_intervalle(intervalle, niveau, d)
    if verdict in (BRUIT, INDECIS):
        return f"{verdict} {texte}"
    if verdict == PLUS_LENT:
        return f"**slower**: {rapport:.{d}f}× the time {texte}"
    return f"{rapport:.{d}f}× faster {texte}"


def texte_objectif(rapport, intervalle, niveau, cible):
    """A ratio judged against its target (objectif_atteint) as the table
    prints it: no bound beyond the target reads as the target."""
    d = decimales_lisibles(intervalle, cible, 2)
    return f"**{rapport:.{d}f}×** {texte_intervalle(intervalle, niveau, d)}"


def texte_depuis(c):
    """A speed-up since banque as the tables print it."""
    _, rapport, intervalle, niveau = c
    return f"{rapport:.1f}× {texte_intervalle(intervalle, niveau, 1)}"


def colonnes_changement(banque, avant, apres):
    """A step's change against the step before, from the runs of banque,
    of the step before and of the step, and the row's two cells of it:
    against the step before, and since banque.  Within noise is a verdict
    on the step against the step before only: its speed-up since banque is
    measured all the same."""
    c = changement(avant, apres)
    return c, texte_changement(c), texte_depuis(changement(banque, apres))


def decimales(secondes):
    """Decimals that write the time in ms to three figures."""
    return max(0, 2 - math.floor(math.log10(1000 * secondes))) if secondes > 0 else 1


def texte_mesure(runs):
    """Median CPU time and its sign test's 95% interval (the runs are
    independent), in ms to three figures; the level it holds where the runs
    are too few for 95%."""
    mediane, (bas, haut) = (statistics.median(cpu_de(runs)),
                            estimateurs.intervalle_mediane(cpu_de(runs)))
    d = decimales(mediane)
    return (f"{1000 * mediane:.{d}f} ms "
            + texte_intervalle((1000 * bas, 1000 * haut), estimateurs.niveau_mediane(len(runs)), d))


def lire_pages_neuves(texte):
    """The number of fresh pages prix_faute says it touched.  Raises
    ValueError when its output does not say it."""
    m = re.search(r"^Pages neuves : (\d+)$", texte, re.M)
    if m is None:
        raise ValueError(f"prix_faute printed no count of fresh pages: {texte.strip()[:80]!r}")
    return int(m.group(1))


def prix_faute_de(neuves, aucune, pages):
    """The price of a page fault in microseconds, with its 95% interval:
    the difference of the median CPU times of prix_faute's two modes over
    the difference of their median page faults, from their runs
    ([{"cpu", "fautes"}]); `pages` is how many more fresh pages `neuves`
    touched.  Raises ValueError when the extra faults are not one a page
    (the kernel gave huge pages, or mapped pages around the one touched), or
    when the interval does not lie above zero."""
    fautes = (statistics.median(x["fautes"] for x in neuves) -
              statistics.median(x["fautes"] for x in aucune))
    if not 0.9 * pages <= fautes <= 1.1 * pages:
        raise ValueError(f"{fautes:.0f} more page faults for {pages} more fresh pages: "
                         "not one fault a page")
    a, b = cpu_de(neuves), cpu_de(aucune)
    bas, haut = estimateurs.intervalle_difference(a, b)
    if bas <= 0:
        raise ValueError(f"{pages} fresh pages took no CPU time that the noise does not hide")
    difference = statistics.median(a) - statistics.median(b)
    return {"prix": 1e6 * difference / fautes, "intervalle": (1e6 * bas / fautes, 1e6 * haut / fautes),
            "fautes": fautes, "tours": min(len(a), len(b))}


def mesurer_les_prix(prix_faute, plancher, profil_plancher, racine, precision, budget, temoin,
                     pilote=TOURS_PILOTE):
    """The model's prices on this machine.  prix_faute's two modes and the
    floor run interleaved: a pilot, then as many rounds as a price of a
    fault within +-precision needs, within `budget` seconds.  The price of
    an instruction is what is left of the floor's CPU time once its faults
    are paid, over its instructions, start-up included."""
    pages = {}
    with tempfile.TemporaryDirectory(dir=racine) as dossier:
        for mode in ("neuves", "aucune"):
            r = subprocess.run([prix_faute, mode], cwd=dossier, capture_output=True, text=True,
                               check=False)
            if r.returncode != 0:
                raise Echec(f"{prix_faute} {mode} exited with status {r.returncode}: "
                            f"{r.stderr.strip()}")
            try:
                pages[mode] = lire_pages_neuves(r.stdout)
            except ValueError as e:
                raise Echec(str(e))
    neuves, aucune = (prix_faute, "neuves"), (prix_faute, "aucune")

    def prevoir(m):
        # Each median to +-precision/sqrt(2) of the difference: the
        # difference to about +-precision.
        ecart = statistics.median(cpu_de(m[neuves])) - statistics.median(cpu_de(m[aucune]))
        tour = sum(statistics.median(x["mur"] for x in m[p]) for p in m)
        tours = max(plan.tours_voulus(cpu_de(m[p]), precision * abs(ecart) / math.sqrt(2),
                                      plafond=int(budget / tour), minimum=pilote)
                    for p in (neuves, aucune))
        return {p: tours for p in m}
    m = calmes_seuls(chronometrer_planifie([neuves, aucune, plancher], prevoir, racine, pilote,
                                           temoin))
    try:
        prix = prix_faute_de(m[neuves], m[aucune], pages["neuves"] - pages["aucune"])
    except ValueError as e:
        raise Echec(f"the price of a page fault: {e}")
    prix["pages"] = pages["neuves"] - pages["aucune"]
    cpu = statistics.median(cpu_de(m[plancher]))
    fautes = statistics.median(x["fautes"] for x in m[plancher])
    instruction = max(0.0, 1e6 * cpu - fautes * prix["prix"]) / profil_plancher["total"]
    return {"faute": prix["prix"], "instruction": instruction, "mesure_faute": prix}


def construire_reference(source, commit, racine):
    """banque_rapide as commit `commit` of the source tree built it."""
    arbre = tempfile.mkdtemp(dir=racine)
    archive = subprocess.run(["git", "-C", source, "archive", commit], capture_output=True, check=False)
    if archive.returncode != 0:
        return None, f"commit {commit} is not in this clone's history"
    subprocess.run(["tar", "-x", "-C", arbre], input=archive.stdout, check=True)
    construction = os.path.join(arbre, "build")
    for commande in (["cmake", "-S", arbre, "-B", construction, "-DBUILD_TESTING=OFF"],
                     ["cmake", "--build", construction, "-j2", "--target", "banque_rapide"]):
        if subprocess.run(commande, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return None, "the reference did not build"
    return os.path.join(construction, "banque_rapide"), None


def ordre_gprof(banque_prof, racine, points):
    """Self time per naive hot spot of `points` in gprof's flat profile of
    banque_prof, as a share of the profile's."""
    with tempfile.TemporaryDirectory(dir=racine) as dossier:
        subprocess.run([banque_prof], cwd=dossier, stdout=subprocess.DEVNULL, check=True)
        secondes = lire_gprof_plat(sortie_de(["gprof", "-b", "-p", banque_prof, "gmon.out"],
                                             cwd=dossier))
    total = sum(secondes.values())
    parts = {}
    for point in points:
        noms = FONCTIONS[point] + (["longueur"] if point == "ajout" else [])
        parts[point] = sum(secondes.get(f, 0) for f in noms) / total
    return parts


def verdict_amdahl(prevu, cpu):
    """Whether Amdahl's prediction `prevu` held for a step whose runs took
    `cpu`: "held" where the 95% interval of their median holds it, else how
    far above or below it the median lies."""
    bas, haut = estimateurs.intervalle_mediane(cpu)
    if bas <= prevu <= haut:
        return "held"
    ecart = 100 * abs(statistics.median(cpu) / prevu - 1)
    return (f"{ecart:.{decimales_lisibles([ecart], 0.0, 1)}f}% "
            f"{'above' if statistics.median(cpu) > prevu else 'below'} it")


def objectif_atteint(intervalle, cible):
    """Whether a figure whose 95% interval is `intervalle` is at most `cible`:
    "yes" when the whole interval is, "**no**" when none of it is, and
    "within noise" when the run cannot tell."""
    bas, haut = intervalle
    if haut <= cible:
        return "yes"
    if bas > cible:
        return "**no**"
    return "within noise"


def memoire_max(programme, racine):
    """Peak resident memory in KiB, as GNU time reports it, or None.  A child
    forked from this script would count the script's own pages as well."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    with tempfile.TemporaryDirectory(dir=racine) as dossier:
        sortie = subprocess.run(["/usr/bin/time", "-f", "%M", programme], cwd=dossier,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                check=True)
    return int(sortie.stderr.strip().splitlines()[-1])


# Short names of the hot spots, for the chart's rows.
LIBELLES = {
    **{p.cle: p.libelle for p in POINTS_CHAUDS},
    "copies": "sorted copies → table of clients",
    "index": "hash index → table of amounts",
    DEMARRAGE: "libstdc++ linked in",
    "format": "snprintf → digits by hand",
    "bloc": "4 KiB pages → one huge page",
    "ecriture": "stdio → one write",
    "statique": "loader → static linking",
}
# The chart's colour of each verdict on a step; None for banque and the floor.
COULEURS = {None: "#333333", PLUS_RAPIDE: "#1f77b4", BRUIT: "#9a9a9a", PLUS_LENT: "#d62728",
            INDECIS: "#9a9a9a"}
LEGENDE = [(COULEURS[PLUS_RAPIDE], "faster than the step before"),
           (COULEURS[BRUIT], "within noise of it"), (COULEURS[PLUS_LENT], "slower")]


def lire_a_la_demande(chemin):
    """The programs built only when asked, from the build's list:
    {(order, frozenset of hot spots replaced): path}."""
    return {(ordre, frozenset(points.split(","))): programme
            for ordre, _, points, programme in lignes_tsv(chemin)}


def points_a_la_demande(a_la_demande, ordre):
    """The hot spots that the programs of one order replace, in the order
    the build lists them."""
    return list(dict.fromkeys(p for o, e in a_la_demande for p in sorted(e) if o == ordre))


def construire(programmes, construction):
    """Builds the programs built on demand in `construction`, the build's
    folder of them (mesures/variantes.py); with none, the programs must
    exist."""
    if not programmes:
        return
    if construction is None:
        absents = [p for p in programmes if not os.path.exists(p)]
        if absents:
            raise Echec("not built, and no build directory to build them in: " + ", ".join(absents))
        return
    try:
        variantes.construire(construction, [os.path.basename(p) for p in programmes])
    except variantes.Echec as e:
        raise Echec(str(e))


def preparer(args, racine):
    """The plan: the algorithms' steps from the list, each checked to write
    banque's report and summary; their instructions, page faults and the
    kernel's share; this machine's prices; and the order of the steps
    checked against the profile of each step before.  Exits when a step
    is out of the profile's order."""
    algorithmes, autres = [], {}
    for ordre, etape, point, programme in lignes_tsv(args.etapes):
        if ordre in ("0", "plancher", "rapide"):
            autres[ordre] = programme
        else:
            algorithmes.append((int(etape), point, programme))
    banque, plancher, rapide = (autres.get(k) for k in ("0", "plancher", "rapide"))
    etapes = [(0, "-", banque)] + sorted(algorithmes)
    chemins = [p for _, _, p in etapes]

    print("walkthrough: checking that every step writes banque's report and summary")
    empreinte = verifier_sorties(chemins[1:] + [rapide], banque, racine)

    print(f"walkthrough: counting instructions with callgrind ({len(etapes) + 1} programs, "
          "about a minute)")
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        profils = list(pool.map(lambda p: profil_callgrind(p, racine), chemins + [plancher]))
    profil_plancher = profils.pop()
    print("walkthrough: page faults by function and the kernel's share (perf)")
    fautes = [fautes_perf(p, racine) for p in chemins]
    fautes_plancher = fautes_perf(plancher, racine)
    noyau = {p: part_du_noyau(p, racine) for p in chemins + [plancher]}
    print("walkthrough: pricing a page fault (prix_faute: fresh pages against none) and an "
          "instruction (the floor)")
    # The model only predicts, beside what each finishing touch measures:
    # a price within 5% is plenty.
    prix = mesurer_les_prix(os.path.abspath(args.prix_faute), plancher, profil_plancher, racine, 0.05,
                            2 * args.budget, args.temoin, args.pilote)
    mf = prix["mesure_faute"]
    texte_prix = (f"{mf['prix']:.2f} µs per page fault ({mf['intervalle'][0]:.2f}–"
                  f"{mf['intervalle'][1]:.2f}, 95%; {mf['pages']} more first touches of fresh "
                  f"pages than the control, {mf['tours']} runs each), "
                  f"{1000 * prix['instruction']:.3f} ns per instruction")
    print(f"walkthrough: cost model: {texte_prix}")

    # Each algorithm's step must replace what the instructions of the step
    # before rank first: every machine counts them alike.
    restants = [p for _, p, _ in etapes[1:]]
    parts, fautes_ordre = [], []
    for k in range(1, len(etapes)):
        point = etapes[k][1]
        rang = classement(profils[k - 1], restants, profil_plancher)
        parts.append(dict((p, s) for s, p in rang)[point])
        print(f"  step {k - 1}: " + ", ".join(f"{p} {100 * s:.1f}%" for s, p in rang[:4]))
        if rang[0][1] != point:
            fautes_ordre.append(f"step {k} replaces {point} ({100 * parts[-1]:.1f}% of the instructions "
                                f"of step {k - 1}), but step {k - 1}'s profile ranks {rang[0][1]} "
                                f"first ({100 * rang[0][0]:.1f}%)")
        restants.remove(point)
    if fautes_ordre:
        raise Echec("the order of the steps is not the order the profile gives; reorder "
               "the rows of src/points_chauds.tsv:\n  " + "\n  ".join(fautes_ordre))
    print("walkthrough: the algorithms' steps follow the order their instructions give")
    return dict(banque=banque, empreinte=empreinte, etapes=etapes, fautes=fautes,
                fautes_plancher=fautes_plancher, noyau=noyau, parts=parts, plancher=plancher,
                prix=prix, profil_plancher=profil_plancher, profils=profils, rapide=rapide,
                texte_prix=texte_prix)


def cout_finition(point, profil, fautes, prix, plancher):
    """Microseconds a finishing touch costs in the model: its instructions at
    the price of one, its page faults at the price of one."""
    return (cout(point, profil, plancher) * prix["instruction"]
            + fautes_de(point, fautes) * prix["faute"])


def choisir(gains):
    """The candidate the measurement picks: the largest median gain.
    `gains` is {candidate: (ratio, interval, level)}.  Also says whether
    the runner-up's interval reaches the winner's median, in which case
    another run could pick it."""
    ordre = sorted(gains, key=lambda c: -gains[c][0])
    serre = len(ordre) > 1 and gains[ordre[1]][1][1] >= gains[ordre[0]][0]
    return ordre[0], serre


def choisir_finitions(args, racine, releve):
    """The steps past the algorithms: at each, every finishing touch left is
    built on top of the program so far, checked, priced by the model and
    timed against that program, all interleaved; the largest measured gain
    is the next step.  Appends the steps, their profiles, faults, kernel
    shares and modelled shares to the plan's, and returns the candidates'
    table rows."""
    (banque, etapes, fautes, noyau, parts, prix, profil_plancher, profils, rapide) = (
        releve[k] for k in ("banque", "etapes", "fautes", "noyau", "parts", "prix",
                            "profil_plancher", "profils", "rapide"))
    a_la_demande = lire_a_la_demande(args.a_la_demande)
    finitions = points_a_la_demande(a_la_demande, "finition")
    faits, restants, candidats_tables = [], list(finitions), []
    while restants:
        k = len(etapes)
        courant = etapes[-1][2]
        # The last touch left makes banque_rapide itself.
        programmes = {p: rapide if len(faits) + 1 == len(finitions)
                      else a_la_demande[("finition", frozenset(faits + [p]))] for p in restants}
        construire([p for p in programmes.values() if p != rapide], args.construire)
        verifier_sorties(list(programmes.values()), banque, racine)
        total = cout_total(profils[-1], fautes[-1], prix)
        modele = {p: cout_finition(p, profils[-1], fautes[-1], prix, profil_plancher) / total
                  for p in restants}
        if len(restants) > 1:
            print(f"walkthrough: step {k}: timing {len(restants)} candidates against step {k - 1}")
            paires = [(courant, p) for p in programmes.values()]
            runs = calmes_seuls(chronometrer_planifie(
                [courant] + list(programmes.values()),
                lambda m: planifier(m, paires, PRECISION_CANDIDATS, args.budget / 2, args.pilote),
                racine, args.pilote, args.temoin))
            gains = {p: rapport_median(runs[courant], runs[programmes[p]]) for p in restants}
            choisi, serre = choisir(gains)
        else:
            gains, (choisi, serre) = {}, (restants[0], False)
        rang_modele = sorted(restants, key=lambda p: -modele[p])
        rang_mesure = sorted(gains, key=lambda p: -gains[p][0])
        for point in rang_modele:
            g = gains.get(point)
            candidats_tables.append({
                "etape": k, "point": point, "part": modele[point],
                "rang_modele": rang_modele.index(point) + 1,
                "gain": g, "rang_mesure": rang_mesure.index(point) + 1 if g else None,
                "runs": len(runs[programmes[point]]) if g else None,
                "choisi": point == choisi, "serre": serre and point == choisi})
        print(f"  step {k}: " + ", ".join(
            f"{p} {gains[p][0]:.3f}× (model {1 / (1 - modele[p]):.3f}×)" for p in rang_mesure) +
            f" → {choisi}")
        programme = programmes[choisi]
        etapes.append((k, choisi, programme))
        profils.append(profil_callgrind(programme, racine))
        fautes.append(fautes_perf(programme, racine))
        noyau[programme] = part_du_noyau(programme, racine)
        parts.append(modele[choisi])
        faits.append(choisi)
        restants.remove(choisi)
    return dict(candidats=candidats_tables)


def mesurer_tout(args, racine, releve):
    """The measures: gprof's order and the detour that follows it, every
    program's runs, planned from a pilot, their peak memory, and the rounds
    against the reference."""
    (banque, etapes, plancher) = (releve[k] for k in ("banque", "etapes", "plancher"))
    print("walkthrough: profiling banque_prof with gprof")
    a_la_demande = lire_a_la_demande(args.a_la_demande)
    parts_gprof = ordre_gprof(args.banque_prof, racine, points_a_la_demande(a_la_demande, "gprof"))
    selon_gprof = [p for p, _ in sorted(parts_gprof.items(), key=lambda x: -x[1])]
    detour = [(0, "-", banque)] + [
        (k, point, a_la_demande[("gprof", frozenset(selon_gprof[:k]))])
        for k, point in enumerate(selon_gprof, 1)]
    print(f"walkthrough: the detour in gprof's order: {', '.join(selon_gprof)}")
    construire([p for _, _, p in detour[1:]], args.construire)
    verifier_sorties([p for _, _, p in detour[1:]], banque, racine)

    tous = list(dict.fromkeys([p for _, _, p in etapes] + [p for _, _, p in detour] + [plancher]))
    rapide = etapes[-1][2]
    paires = ([(a[2], b[2]) for a, b in zip(etapes, etapes[1:])] +
              [(a[2], b[2]) for a, b in zip(detour, detour[1:])] + [(rapide, plancher)])
    print(f"walkthrough: timing {len(tous)} programs: {args.pilote} pilot rounds, then each pair of "
          f"adjacent steps together as often as their ratio within ±{100 * args.precision:g}% "
          f"needs, at most {args.budget:g} s of runs each")
    debut = time.monotonic()
    runs = chronometrer_planifie(
        tous, lambda m: planifier(m, paires, args.precision, args.budget, args.pilote), racine,
        args.pilote, args.temoin)
    calmes = calmes_seuls(runs)
    print(f"walkthrough: timed in {time.monotonic() - debut:.0f} s; quiet runs: " +
          ", ".join(f"{len(calmes[p])} of {len(runs[p])}" for p in tous))
    memoire = {p: memoire_max(p, racine) for p in (banque, rapide, plancher)}

    # Today's banque_rapide and the floor against the reference, in turn,
    # round after round: ratios of CPU time taken within each round.
    reference = pourquoi = m = profil_ref = memoire_ref = None
    if args.reference_commit:
        print(f"walkthrough: building banque_rapide of {args.reference_commit[:12]}")
        reference, pourquoi = construire_reference(args.source, args.reference_commit, racine)
        if reference is not None:
            print(f"walkthrough: banque_rapide, the reference and the floor, {args.tours_reference} rounds")
            m = runs_des_rondes(chronometrer({p: args.tours_reference
                                              for p in (reference, rapide, plancher)},
                                             args.temoin, racine, coureur.Salle()))
            profil_ref = profil_callgrind(reference, racine)
            memoire_ref = memoire_max(reference, racine)
    return dict(detour=detour, m=m, memoire=memoire, memoire_ref=memoire_ref,
                parts_gprof=parts_gprof, pourquoi=pourquoi, profil_ref=profil_ref,
                rapide=rapide, reference=reference, runs=runs, selon_gprof=selon_gprof)


def analyser(args, releve):
    """The analysis: each step against the step before and since banque,\n    banque_rapide against the floor and the reference, and how far each\n    interval came to the precision asked."""
    (banque, detour, etapes, m, plancher, rapide, reference, runs) = (releve[k] for k in (
        "banque", "detour", "etapes", "m", "plancher", "rapide", "reference", "runs"))
    # Each step against the step before and since banque, from the rounds
    # that ran both; how far each interval came to the precision asked.
    colonnes = [(None, "", "1.0×")] + [colonnes_changement(runs[banque], runs[a], runs[b])
                                        for (_, _, a), (_, _, b) in zip(etapes, etapes[1:])]
    changements, contre, depuis = ([c[i] for c in colonnes] for i in range(3))
    atteintes = [(precision_atteinte(c[1], c[2]), f"step {k} against step {k - 1}")
                 for k, c in enumerate(changements[1:], 1)]
    depuis_plancher = texte_depuis(changement(runs[banque], runs[plancher]))
    rapport_plancher = rapport_median(runs[rapide], runs[plancher])
    atteintes.append((precision_atteinte(*rapport_plancher[:2]), "`banque_rapide` against the floor"))
    contre_detour, depuis_detour = {}, {}
    for k, point, programme in detour[1:]:
        c, contre_detour[k], depuis_detour[k] = colonnes_changement(
            runs[banque], runs[detour[k - 1][2]], runs[programme])
        atteintes.append((precision_atteinte(c[1], c[2]),
                          f"step {k} against step {k - 1} in gprof's order"))
    atteinte, ou = max(atteintes)
    # Each program's own median, as far as it came to +-PRECISION_MEDIANE.
    medianes = []
    for k, (_, _, programme) in enumerate(etapes + [(None, None, plancher)]):
        valeurs = cpu_de(runs[programme])
        bas, haut = estimateurs.intervalle_mediane(valeurs)
        medianes.append(((haut - bas) / (2 * statistics.median(valeurs)),
                         "the floor" if programme == plancher else f"step {k}"))
    mediane_large, mediane_ou = max(medianes)
    cpu = fautes_tour = contre_ref = i_ref = niveau_ref = None
    contre_plancher = i_plancher = niveau_plancher = None
    if m is not None:
        cpu = {p: statistics.median(x["cpu"] for x in m[p]) for p in m}
        fautes_tour = {p: statistics.median(x["fautes"] for x in m[p]) for p in m}
        contre_ref, i_ref, niveau_ref = rapport_median(m[rapide], m[reference])
        contre_plancher, i_plancher, niveau_plancher = rapport_median(m[rapide], m[plancher])
    return dict(atteinte=atteinte, atteintes=atteintes, changements=changements, contre=contre,
                mediane_large=mediane_large, mediane_ou=mediane_ou, contre_detour=contre_detour, contre_plancher=contre_plancher,
                contre_ref=contre_ref, cpu=cpu, depuis=depuis, depuis_detour=depuis_detour,
                depuis_plancher=depuis_plancher, fautes_tour=fautes_tour, i_plancher=i_plancher,
                i_ref=i_ref, niveau_plancher=niveau_plancher, niveau_ref=niveau_ref, ou=ou,
                rapport_plancher=rapport_plancher)


def colonnes_programme(runs, profil, fautes, noyau):
    """What the tables print of one program: its measured time, its runs,
    instructions, page faults and kernel share."""
    return {"mesure": texte_mesure(runs), "runs": len(runs),
            "instructions": f"{profil['total'] / 1e6:,.1f} M",
            "fautes": f"{sum(fautes.values())}" if fautes else "n/a",
            "noyau": f"{100 * noyau:.0f}%" if noyau is not None else "n/a"}


def contexte_etapes(releve):
    """The first table's rows and its summary's, as the page's template
    takes them."""
    r = releve
    runs, etapes, profils, fautes, noyau = (r[k] for k in ("runs", "etapes", "profils", "fautes",
                                                           "noyau"))
    candidats = r["candidats"]
    nb_algorithmes = min(c["etape"] for c in candidats) - 1 if candidats else len(etapes) - 1
    colonnes = [colonnes_programme(runs[p], profils[k], fautes[k], noyau[p])
                for k, (_, _, p) in enumerate(etapes)]
    lignes = []
    for k in range(1, len(etapes)):
        _, point, programme = etapes[k]
        prevu = statistics.median(cpu_de(runs[etapes[k - 1][2]])) * (1 - r["parts"][k - 1])
        lignes.append(dict(colonnes[k], point=point, etape=k, description=DESCRIPTIONS[point],
                           dernier=k == len(etapes) - 1, part=f"{100 * r['parts'][k - 1]:.1f}%",
                           modele=k > nb_algorithmes,
                           prevu=f"{1000 * prevu:.{decimales(prevu)}f} ms",
                           verdict=verdict_amdahl(prevu, cpu_de(runs[programme])),
                           contre=r["contre"][k], depuis=r["depuis"][k]))
    plancher = dict(colonnes_programme(runs[r["plancher"]], r["profil_plancher"],
                                       r["fautes_plancher"], noyau[r["plancher"]]),
                    depuis=r["depuis_plancher"])
    resume = [dict(colonnes[k], depuis=r["depuis"][k]) for k in (0, nb_algorithmes, len(etapes) - 1)]
    return dict(banque=colonnes[0], etapes=lignes, plancher=plancher, resume=resume,
                nb_algorithmes=nb_algorithmes, derniere=len(etapes) - 1)


def contexte_candidats(releve):
    """The candidates' rows, and where the model ranked otherwise than the
    measurement."""
    candidats = releve["candidats"]
    lignes, erreurs = [], []
    for c in candidats:
        g = c["gain"]
        lignes.append({"etape": c["etape"], "point": c["point"], "libelle": LIBELLES[c["point"]],
                       "part": f"{100 * c['part']:.1f}%", "rang_modele": c["rang_modele"],
                       "gain_modele": f"{1 / (1 - c['part']):.3f}×",
                       "gain": f"{g[0]:.3f}× {texte_intervalle(g[1], g[2], 3)}" if g else None,
                       "rang_mesure": c["rang_mesure"] or "", "runs": c["runs"] or "",
                       "choisi": c["choisi"], "serre": c["serre"]})
        if c["choisi"] and g and c["rang_modele"] != 1:
            premier = next(x["point"] for x in candidats
                           if x["etape"] == c["etape"] and x["rang_modele"] == 1)
            erreurs.append({"etape": c["etape"], "modele": premier, "mesure": c["point"]})
    return {"candidats": lignes, "erreurs_modele": erreurs}


def contexte_reference(args, releve):
    """The figures of banque_rapide against the reference, where one was
    measured."""
    r = releve
    reference, rapide, plancher, cpu, fautes_tour = (r[k] for k in (
        "reference", "rapide", "plancher", "cpu", "fautes_tour"))
    contexte = {"reference_commit": args.reference_commit, "pourquoi": r["pourquoi"],
                "reference_mesuree": bool(args.reference_commit) and reference is not None}
    if not contexte["reference_mesuree"]:
        return contexte

    def oui(atteint):
        return "yes" if atteint else "**no**"

    memoire = r["memoire"]
    contexte.update(
        tours_reference=args.tours_reference, commit_court=args.reference_commit[:12],
        niveau=f"{100 * min(r['niveau_ref'], r['niveau_plancher']):.3g}",
        cpu=[f"{1000 * cpu[p]:.1f} ms" for p in (reference, rapide, plancher)],
        contre_ref=texte_objectif(r["contre_ref"], r["i_ref"], r["niveau_ref"], 0.5),
        ref_atteint=objectif_atteint(r["i_ref"], 0.5),
        fautes=[f"{fautes_tour[p]:.0f}" for p in (reference, rapide, plancher)],
        fautes_atteint=oui(fautes_tour[rapide] <= 80),
        instructions=[f"{p['total'] / 1e6:.1f} M" for p in (r["profil_ref"], r["profils"][-1],
                                                           r["profil_plancher"])],
        instructions_atteint=oui(r["profils"][-1]["total"] <= 8.5e6),
        contre_plancher=texte_objectif(r["contre_plancher"], r["i_plancher"],
                                       r["niveau_plancher"], 1.15),
        plancher_atteint=objectif_atteint(r["i_plancher"], 1.15),
        memoire=[r["memoire_ref"], memoire[rapide], memoire[plancher]],
        memoire_atteinte=oui(memoire[rapide] is not None and memoire[rapide] < 5 * 1024))
    return contexte


def contexte_page(args, releve):
    """Every value the page's template takes."""
    r = releve
    runs, rapide, plancher = r["runs"], r["rapide"], r["plancher"]
    final, profil_plancher = r["profils"][-1], r["profil_plancher"]
    haut = sorted(final["propre"].items(), key=lambda x: -x[1])[:8]
    haut_plancher = sorted(profil_plancher["propre"].items(), key=lambda x: -x[1])[:8]
    detour = [{"point": point, "etape": k, "description": DESCRIPTIONS[point],
               "part": f"{100 * r['parts_gprof'][point]:.1f}%", "mesure": texte_mesure(runs[p]),
               "runs": len(runs[p]), "contre": r["contre_detour"][k], "depuis": r["depuis_detour"][k]}
              for k, point, p in r["detour"][1:]]
    banque = r["banque"]
    return dict(
        contexte_etapes(r), **contexte_candidats(r), **contexte_reference(args, r),
        precision=args.precision, pilote=args.pilote, budget=args.budget, ecartes=r["ecartes"],
        atteintes=sum(a <= args.precision for a, _ in r["atteintes"]),
        intervalles=len(r["atteintes"]), atteinte=r["atteinte"], ou=r["ou"],
        precision_mediane=PRECISION_MEDIANE, mediane_large=r["mediane_large"],
        mediane_ou=r["mediane_ou"], texte_prix=r["texte_prix"], empreinte=r["empreinte"],
        precision_candidats=PRECISION_CANDIDATS,
        rapport_plancher=f"{r['rapport_plancher'][0]:.2f}",
        intervalle_plancher=texte_intervalle(*r["rapport_plancher"][1:]),
        memoire_rapide=r["memoire"][rapide], memoire_plancher=r["memoire"][plancher],
        memoire_banque=r["memoire"][banque], selon_gprof=r["selon_gprof"],
        detour_banque={"mesure": texte_mesure(runs[banque]), "runs": len(runs[banque])},
        detour=detour, instructions_rapide=f"{final['total']:,}",
        instructions_plancher=f"{profil_plancher['total']:,}",
        reste=[(a, f"{100 * na / final['total']:.1f}%", b,
                f"{100 * nb / profil_plancher['total']:.1f}%")
               for (a, na), (b, nb) in zip(haut, haut_plancher)])


def rangees_du_graphique(releve):
    """The chart's rows: each step's, then the floor's."""
    r = releve
    runs, etapes, detour, changements, fautes = (r[k] for k in (
        "runs", "etapes", "detour", "changements", "fautes"))

    def mediane(p):
        return statistics.median(cpu_de(runs[p]))

    def intervalle(p):
        return estimateurs.intervalle_mediane(cpu_de(runs[p]))

    def note(c):
        if c is None:
            return ""
        if c[0] == PLUS_LENT:
            rapport, bornes, d = chiffres_changement(c)
            return f"{rapport:.{d}f}× slower {texte_intervalle(bornes, c[3], d)}"
        return texte_changement(c)

    def rangee(etiquette, programme, fautes_, c=None, detour_=None):
        verdict = c[0] if c else None
        return {"etiquette": etiquette, "cpu": mediane(programme),
                "intervalle": intervalle(programme), "couleur": COULEURS[verdict],
                "creux": verdict in (BRUIT, INDECIS), "note": note(c),
                "detour": detour_ and (mediane(detour_), intervalle(detour_)),
                "fautes": sum(fautes_.values()) if fautes_ else None}

    return [rangee((str(k), LIBELLES[point] if k else "banque"), programme, fautes[k],
                   changements[k], detour[k][2] if 0 < k < len(detour) else None)
            for k, (_, point, programme) in enumerate(etapes)] + [
        rangee(("", "floor"), r["plancher"], r["fautes_plancher"])]


def ecrire(args, releve):
    """Writes DOSSIER/walkthrough.md (mesures/gabarits/walkthrough.md.j2)
    and walkthrough.svg; prints the comparison with the reference, where one
    was measured, and the steps' table.  Fails when banque_rapide peaks
    over 5 MiB."""
    contexte = contexte_page(args, releve)
    page = pages.gabarit("walkthrough.md.j2").make_module(contexte)
    if contexte["reference_mesuree"]:
        print(page.objectifs())
    with open(os.path.join(args.dossier, "walkthrough.md"), "w") as f:
        f.write(str(page))
    rangees = rangees_du_graphique(releve)
    graphiques.etapes(rangees, rangees[-1], LEGENDE,
                      "From banque to the floor: each step's CPU time and page faults",
                      os.path.join(args.dossier, "walkthrough.svg"))

    print(f"walkthrough: {os.path.join(args.dossier, 'walkthrough.md')}")
    print(page.table_des_etapes())
    memoire = releve["memoire"][releve["rapide"]]
    if memoire is not None and memoire >= 5 * 1024:
        raise Echec(f"banque_rapide peaks at {memoire} KiB, over 5 MiB")


def lire_arguments():
    """The command line, and the tools the walk-through needs, checked."""
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("etapes", nargs="?")
    arguments.add_argument("banque_prof", nargs="?")
    arguments.add_argument("dossier")
    arguments.add_argument("--from", dest="depuis", metavar="FILE",
                           help="write the page again from the measures a run kept in its "
                                "resultats.json, measuring nothing")
    arguments.add_argument("--prix-faute", help="the prix_faute program")
    arguments.add_argument("--a-la-demande",
                           help="the build's list of the programs it builds only when asked")
    arguments.add_argument("--construire", help="the build's folder where to build them, "
                                                "build/variantes (default: they must exist)")
    arguments.add_argument("--precision", type=float, default=0.005,
                           help="wanted half-width of the 95%% interval of each ratio of adjacent "
                                "steps, as a fraction of it (default 0.005)")
    arguments.add_argument("--budget", type=float, default=10.0,
                           help="seconds of runs each program may take at most (default 10); "
                                "the price of a page fault takes twice that at most")
    arguments.add_argument("--pilote", type=int, default=TOURS_PILOTE,
                           help="pilot rounds, from which the rounds are planned "
                                f"(default {TOURS_PILOTE})")
    arguments.add_argument("--temoin", help="the build's witness program (temoin), run between "
                                            "the timed runs to tell a noisy spell")
    arguments.add_argument("--reference-commit", help="commit whose banque_rapide to measure against")
    arguments.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                           help="source tree holding that commit (default: this script's)")
    # A round of the three takes a few tens of milliseconds.  With 31 rounds
    # a ratio's interval was wider than its distance to the target, and the
    # verdict changed from one run to the next.
    arguments.add_argument("--tours-reference", type=int, default=301,
                           help="interleaved rounds against the reference (default 301)")
    args = arguments.parse_args()
    if args.depuis:
        os.makedirs(args.dossier, exist_ok=True)
        return args
    manquants = [nom for nom, v in (("ETAPES", args.etapes), ("BANQUE_PROF", args.banque_prof),
                                    ("--prix-faute", args.prix_faute),
                                    ("--temoin", args.temoin),
                                    ("--a-la-demande", args.a_la_demande)) if v is None]
    if manquants:
        arguments.error("measuring needs " + ", ".join(manquants))
    args.temoin = os.path.abspath(args.temoin)
    if not os.access(args.temoin, os.X_OK):
        raise Echec(f"no witness program at {args.temoin}: give --temoin PATH (the build's temoin)")
    absent = coureur.outil_absent(("valgrind", "callgrind_annotate", "gprof"))
    if absent:
        raise Echec(f"{absent} is not installed (apt-get install valgrind binutils)")
    os.makedirs(args.dossier, exist_ok=True)
    return args


def garder(args, releve):
    """Keeps the measures in DOSSIER/resultats.json, for --from."""
    runs = releve["runs"]
    programmes = {p: {"command": [p]} for p in runs}
    reglages = {"tool": "walkthrough", "budget": args.budget, "precision": args.precision,
                "pilot": args.pilote, "reference_commit": args.reference_commit,
                "reference_rounds": args.tours_reference}
    resultats.ecrire_runs(os.path.join(args.dossier, "resultats.json"), runs, programmes,
                          reglages, source=args.source,
                          mesures={k: v for k, v in releve.items() if k != "runs"})


def relire(args):
    """The measures that a run kept, as that run had them."""
    try:
        runs, _, reglages, mesures = resultats.lire_runs(args.depuis, avec_mesures=True,
                                                         outil="walkthrough")
    except OSError as e:
        raise Echec(f"--from: cannot read {args.depuis}: {e.strerror}") from None
    except resultats.Illisible as e:
        raise Echec(f"--from: {e}") from None
    (args.budget, args.precision, args.pilote, args.reference_commit,
     args.tours_reference) = (reglages[k] for k in (
         "budget", "precision", "pilot", "reference_commit", "reference_rounds"))
    return dict(mesures, runs=runs)


def mesurer(args):
    racine = tempfile.mkdtemp(prefix="banque-parcours-")
    releve = preparer(args, racine)
    releve.update(choisir_finitions(args, racine, releve))
    releve.update(mesurer_tout(args, racine, releve))
    shutil.rmtree(racine)
    garder(args, releve)
    return releve


def main():
    args = lire_arguments()
    releve = relire(args) if args.depuis else mesurer(args)
    # The file keeps every run; the figures are the quiet runs'.  A file of
    # runs timed without witnesses says nothing of any set aside.
    tous = [r for p, v in releve["runs"].items() if p != "memoire" for r in v]
    releve.update(runs=calmes_seuls(releve["runs"]), m=releve["m"] and calmes_seuls(releve["m"]),
                  ecartes=(sum(not r["calme"] for r in tous), len(tous))
                  if tous and "calme" in tous[0] else None)
    releve.update(analyser(args, releve))
    ecrire(args, releve)


if __name__ == "__main__":
    try:
        main()
    except Echec as e:
        print(f"walkthrough: FAILED: {e}", file=sys.stderr)
        sys.exit(2)
