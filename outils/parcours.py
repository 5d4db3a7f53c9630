#!/usr/bin/env python3
"""The optimisation walk-through: from banque to the floor, one profiled step
at a time.

    parcours.py ETAPES.TSV BANQUE_PROF DOSSIER [--tours N]

ETAPES.TSV lists the programs the build made (order, step, hot spot replaced,
path).  For every program this script

  1. checks that it prints banque's summary and writes banque's rapport.txt,
     byte for byte;
  2. counts its instructions with callgrind, its page faults and where they
     happen, and the kernel's share of its time (perf), and ranks the hot
     spots that are still naive: the next step must replace the first of
     them, or the script fails, naming both.  The algorithms are ranked by
     instructions; past them, by a cost model of instructions and page
     faults whose prices are measured on this machine at the start;
  3. times it as a whole process, all programs in a new random order each
     round, several rounds;

then writes DOSSIER/walkthrough.md (the table) and DOSSIER/walkthrough.svg
(time per step, both orders, drawn by gnuplot).  The order gprof's flat
profile of banque_prof gives is measured and recorded beside it.  With
--reference-commit, banque_rapide of that commit is built from the source
tree's history and measured side by side with today's and the floor.

Standard library only.  Exits 1 when a check fails.
"""
import argparse
import concurrent.futures
import mmap
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# Where each hot spot's cost lies in a profile: the functions whose inclusive
# instruction counts make it up, in the build where it is still to be
# replaced.
FONCTIONS = {
    "recursion": ["nb_facons_rendre"],
    "recherche": ["rechercher_par_id"],
    "paires": ["nb_paires_opposees"],
    "ajout": ["ajouter_ligne"],
    "periode": ["meilleure_periode"],
    "totaux_clients": ["total_par_client"],
    "clients_distincts": ["nb_clients_distincts"],
    "totaux_jours": ["total_par_jour"],
    "tri": ["trier_par_montant"],
    "copies": ["nb_clients_distincts_rapide", "nb_paires_opposees_rapide"],
    # The lookups are inlined into the loop of queries, which also draws them.
    "index": ["indexer_par_id", "somme_des_requetes_rapide"],
    "format": ["mettre_en_page"],
    "ecriture": ["ecrire_rapport"],
}
# Past the algorithms, what is left is formatting, memory and the kernel:
# these hot spots are ranked by the cost model, which prices page faults too.
MODELE = ("format", "bloc", "ecriture", "statique")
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
    "recursion": "`nb_facons_rendre`: unmemoised recursion → dynamic programming",
    "recherche": "`rechercher_par_id`: linear scan per query → hash index built once",
    "paires": "`nb_paires_opposees`: all pairs → sorted copy of the amounts",
    "ajout": "`ajouter_ligne`/`longueur`: measure the report each time → keep its length",
    "periode": "`meilleure_periode`: every window summed afresh → one pass on prefix sums",
    "totaux_clients": "`total_par_client`: one scan per client → one pass",
    "clients_distincts": "`nb_clients_distincts`: earlier records rescanned → sorted copy",
    "totaux_jours": "`total_par_jour`: one scan per day → one pass",
    "tri": "`trier_par_montant`: qsort, comparison through a pointer → radix sort of the (amount, id) keys",
    "copies": "sorted working copies of two twins → a table of clients seen; pairs, and categories by amount range, from the sorted order",
    "index": "hashed index of positions → table of amounts addressed by the identifier",
    DEMARRAGE: "loading libstdc++ and libgcc_s → linked into the program",
    "format": "`mettre_en_page`: `snprintf` into a line, then appended → digits written straight into the report",
    "bloc": "one allocation per table, 4 KiB pages → one 2 MiB block, one huge page (`madvise`)",
    "ecriture": "`ecrire_rapport`: stdio → one `write` of the known length",
    "statique": "the loader and the C library's relocations → linked statically",
}

LIGNE_CALLGRIND = re.compile(r"^\s*([\d,]+) \([\s\d.]+%\)\s+(.*?)(?: \[(.*)\])?\s*$")


def erreur(message):
    print("walkthrough: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def nom_court(nom):
    """The function's name without parameters, recursion mark or anonymous
    namespace, as noms.h's nom_court gives it."""
    nom = re.sub(r"'\d+$", "", nom.strip())
    if nom.endswith(")"):
        profondeur = 0
        for i in range(len(nom) - 1, -1, -1):
            profondeur += {")": 1, "(": -1}.get(nom[i], 0)
            if profondeur == 0:
                if not nom[:i].endswith("operator"):
                    nom = nom[:i]
                break
    # A template's spelled-out return type, as std::to_chars's helpers carry.
    nom = re.sub(r"^.*>::type ", "", nom)
    return nom.replace("(anonymous namespace)::", "")


def nom_callgrind(texte):
    """callgrind_annotate writes file:function; the file has no colon."""
    return nom_court(texte.split(":", 1)[1] if ":" in texte else texte)


def lignes_callgrind(texte):
    """The rows of callgrind_annotate's table, as (instructions, the
    file:function field, the object or None), and the program's total."""
    lignes, total = [], 0
    for ligne in texte.splitlines():
        m = LIGNE_CALLGRIND.match(ligne)
        if not m:
            continue
        n = int(m.group(1).replace(",", ""))
        if m.group(2).strip() == "PROGRAM TOTALS":
            total = n
        else:
            lignes.append((n, m.group(2), m.group(3)))
    return lignes, total


def lire_callgrind_annote(texte):
    """Instructions per function and the program's total, from
    callgrind_annotate's output (inclusive when run with --inclusive=yes).
    Recursive cycles ('2 marks) are left out."""
    couts = {}
    lignes, total = lignes_callgrind(texte)
    for n, champ, _ in lignes:
        if re.search(r"'\d+$", champ):
            continue
        nom = nom_callgrind(champ)
        couts[nom] = max(couts.get(nom, 0), n)
    return couts, total


def executer(programme, dossier):
    """Runs the program in dossier; returns its stdout and report bytes."""
    resultat = subprocess.run([programme], cwd=dossier, capture_output=True, check=False)
    if resultat.returncode != 0:
        erreur(f"{programme} exited with status {resultat.returncode}: {resultat.stderr.decode()}")
    with open(os.path.join(dossier, "rapport.txt"), "rb") as f:
        return resultat.stdout, f.read()


def verifier_sorties(programmes, reference, racine):
    dossier = tempfile.mkdtemp(dir=racine)
    attendu = executer(reference, dossier)
    ecarts = []
    for programme in programmes:
        obtenu = executer(programme, dossier)
        if obtenu[0] != attendu[0]:
            ecarts.append(f"{os.path.basename(programme)}: summary differs")
        if obtenu[1] != attendu[1]:
            ecarts.append(f"{os.path.basename(programme)}: rapport.txt differs")
    shutil.rmtree(dossier)
    if ecarts:
        erreur("not the same outputs as banque:\n  " + "\n  ".join(ecarts))
    return attendu[0].decode().strip().splitlines()[-1].split(":")[-1].strip()


def profil_callgrind(programme, racine):
    """Inclusive instructions per function, self instructions per object,
    and the program's total, from one callgrind run."""
    dossier = tempfile.mkdtemp(dir=racine)
    sortie = os.path.join(dossier, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={sortie}", programme],
                   cwd=dossier, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    # --auto=no: the annotated source that follows the table has lines of the
    # same form, which would count as functions.
    inclusif, _ = lire_callgrind_annote(
        subprocess.run(["callgrind_annotate", "--auto=no", "--inclusive=yes", "--threshold=100", sortie],
                       capture_output=True, text=True, check=True).stdout)
    propre, par_objet = {}, {}
    lignes, total = lignes_callgrind(
        subprocess.run(["callgrind_annotate", "--auto=no", "--threshold=100", sortie],
                       capture_output=True, text=True, check=True).stdout)
    for n, champ, objet in lignes:
        nom = nom_callgrind(champ)
        propre[nom] = propre.get(nom, 0) + n
        objet = os.path.basename(objet or "")
        par_objet[objet] = par_objet.get(objet, 0) + n
    shutil.rmtree(dossier)
    return {"inclusif": inclusif, "propre": propre, "objets": par_objet, "total": total}


def cout(point, profil, plancher):
    """Instructions the hot spot costs in this profile."""
    if point == DEMARRAGE:
        cxx = sum(n for o, n in profil["objets"].items() if o.startswith(BIBLIOTHEQUES_CXX))
        chargeur = sum(n for o, n in profil["objets"].items() if o.startswith(CHARGEUR))
        chargeur_plancher = sum(n for o, n in plancher["objets"].items() if o.startswith(CHARGEUR))
        return cxx + max(0, chargeur - chargeur_plancher)
    return sum(profil["inclusif"].get(f, 0) for f in FONCTIONS[point])


def classement(profil, restants, plancher):
    return sorted(((cout(p, profil, plancher) / profil["total"], p) for p in restants), reverse=True)


def prix_du_modele(plancher, profil_plancher, racine, tours=11):
    """The model's prices, from the floor run in turn on ordinary pages
    (BANQUE_PAGES=petites) and on its huge page: microseconds per page fault
    from the difference of their CPU times over the difference of their
    faults, then nanoseconds per instruction from what is left of the huge
    page run's CPU time over its instructions.  Medians of `tours` rounds."""
    dossier = tempfile.mkdtemp(dir=racine)
    petites, grande = [], []
    for _ in range(tours + 1):
        petites.append(mesurer_processus([plancher], dossier, {"BANQUE_PAGES": "petites"}))
        grande.append(mesurer_processus([plancher], dossier))
    shutil.rmtree(dossier)
    petites, grande = petites[1:], grande[1:]
    fautes_en_plus = statistics.median(p["fautes"] - g["fautes"] for p, g in zip(petites, grande))
    cpu_en_plus = statistics.median(p["cpu"] - g["cpu"] for p, g in zip(petites, grande))
    faute = 1e6 * cpu_en_plus / max(1, fautes_en_plus)
    cpu = statistics.median(g["cpu"] for g in grande)
    fautes = statistics.median(g["fautes"] for g in grande)
    instruction = max(0.0, 1e6 * cpu - fautes * faute) / profil_plancher["total"]
    return {"faute": faute, "instruction": instruction}


# Two hot spots whose modelled costs are this close are a tie: the model's
# prices move with the machine's load by more than that.
EGALITE = 0.25


def fautes_perf(programme, racine):
    """The page faults of one run, by function where each happened
    (perf record of the page-faults event, every fault), or None where perf
    cannot record."""
    if shutil.which("perf") is None:
        return None
    dossier = tempfile.mkdtemp(dir=racine)
    donnees = os.path.join(dossier, "perf.data")
    r = subprocess.run(["perf", "record", "-q", "-e", "page-faults", "-c", "1", "-o", donnees, programme],
                       cwd=dossier, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if r.returncode != 0:
        shutil.rmtree(dossier)
        return None
    texte = subprocess.run(["perf", "script", "-i", donnees, "-F", "ip,sym,dso"], capture_output=True,
                           text=True, check=False).stdout
    shutil.rmtree(dossier)
    par_fonction = {}
    for ligne in texte.splitlines():
        m = re.match(r"^\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$", ligne)
        if m:
            cle = (os.path.basename(m.group(2)), nom_court(m.group(1)))
            par_fonction[cle] = par_fonction.get(cle, 0) + 1
    return par_fonction


def part_du_noyau(programme, racine, tours=3):
    """The kernel's share of the program's cpu-clock samples (perf, one
    sample every 20 µs), over a few runs; None where perf cannot record."""
    if shutil.which("perf") is None:
        return None
    dossier = tempfile.mkdtemp(dir=racine)
    donnees = os.path.join(dossier, "perf.data")
    noyau = tous = 0
    for _ in range(tours):
        r = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-c", "20000", "-o", donnees,
                            programme], cwd=dossier, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        if r.returncode != 0:
            shutil.rmtree(dossier)
            return None
        for ligne in subprocess.run(["perf", "script", "-i", donnees, "-F", "ip,dso"], capture_output=True,
                                    text=True, check=False).stdout.splitlines():
            if ligne.strip():
                tous += 1
                noyau += "[kernel" in ligne
    shutil.rmtree(dossier)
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


def cout_modele(point, profil, fautes, prix):
    """Microseconds the hot spot costs in the model: its instructions at the
    price of one, its page faults at the price of one."""
    if point == STATIQUE:
        instructions = sum(n for o, n in profil["objets"].items() if o.startswith(CHARGEUR))
    elif point == BLOC:
        instructions = 0
    else:
        instructions = sum(profil["inclusif"].get(f, 0) for f in FONCTIONS[point])
    return instructions * prix["instruction"] + fautes_de(point, fautes) * prix["faute"]


def cout_total(profil, fautes, prix):
    nb_fautes = sum(fautes.values()) if fautes else 0
    return profil["total"] * prix["instruction"] + nb_fautes * prix["faute"]


def mesurer_processus(commande, dossier, environnement=None):
    """Wall and CPU seconds, system seconds and minor page faults of one run,
    from the kernel's own accounting of the finished child."""
    with open(os.devnull, "wb") as nul:
        debut = time.perf_counter()
        processus = subprocess.Popen(commande, cwd=dossier, stdout=nul, stderr=nul,
                                     env=dict(os.environ, **(environnement or {})))
        _, statut, usage = os.wait4(processus.pid, 0)
        mur = time.perf_counter() - debut
    processus.returncode = os.waitstatus_to_exitcode(statut)
    if processus.returncode != 0:
        erreur(f"{commande[0]} exited with status {processus.returncode}")
    return {"mur": mur, "cpu": usage.ru_utime + usage.ru_stime, "sys": usage.ru_stime,
            "fautes": usage.ru_minflt}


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


def ordre_gprof(banque_prof, racine):
    """Self time per naive hot spot in gprof's flat profile of banque_prof."""
    dossier = tempfile.mkdtemp(dir=racine)
    subprocess.run([banque_prof], cwd=dossier, stdout=subprocess.DEVNULL, check=True)
    texte = subprocess.run(["gprof", "-b", "-p", banque_prof, "gmon.out"], cwd=dossier,
                           capture_output=True, text=True, check=True).stdout
    shutil.rmtree(dossier)
    secondes = {}
    ligne_plate = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+([\d.]+)\s+(?:\d+(?:\+\d+)?\s+[\d.]+\s+[\d.]+\s+)?(\S.*)$")
    for ligne in texte.splitlines():
        m = ligne_plate.match(ligne)
        if m:
            nom = nom_court(m.group(2))
            secondes[nom] = secondes.get(nom, 0) + float(m.group(1))
    total = sum(secondes.values())
    parts = {}
    for point, fonctions in FONCTIONS.items():
        if point in ("tri", "copies", "index") or point in MODELE:
            continue
        noms = fonctions + (["longueur"] if point == "ajout" else [])
        parts[point] = sum(secondes.get(f, 0) for f in noms) / total
    return parts


def chronometrer(programmes, tours, racine):
    """Median wall time of each program, the programs run one after the
    other, round after round, so that a slow spell of the machine falls on
    all of them; and every run's figures, for ratios taken round by round.
    The order is drawn anew each round: a run pays for what the run before
    it left, and the fast programs pay most after a run that freed no huge
    page (in a fixed order, the reference, `banque_rapide`, the floor, the
    floor always ran right after `banque_rapide` and took its CPU time
    over the floor's from 1.10x to 1.23x)."""
    dossier = tempfile.mkdtemp(dir=racine)
    mesures = {p: [] for p in programmes}
    ordre = list(programmes)
    hasard = random.Random(17)
    for _ in range(tours + 1):
        hasard.shuffle(ordre)
        for p in ordre:
            mesures[p].append(mesurer_processus([p], dossier))
    shutil.rmtree(dossier)
    # The first round warms the caches and is not counted.
    mesures = {p: m[1:] for p, m in mesures.items()}
    return {p: statistics.median(x["mur"] for x in m) for p, m in mesures.items()}, mesures


def rapport_median(mesures, a, b, cle="cpu"):
    """Median over rounds of a's figure over b's, both from the same round."""
    return statistics.median(x[cle] / y[cle] for x, y in zip(mesures[a], mesures[b]) if y[cle] > 0)


def memoire_max(programme, racine):
    """Peak resident memory in KiB, as GNU time reports it, or None.  A child
    forked from this script would count the script's own pages as well."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    dossier = tempfile.mkdtemp(dir=racine)
    sortie = subprocess.run(["/usr/bin/time", "-f", "%M", programme], cwd=dossier,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    shutil.rmtree(dossier)
    return int(sortie.stderr.strip().splitlines()[-1])


def ms(secondes):
    return f"{1000 * secondes:.1f} ms"


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("etapes")
    arguments.add_argument("banque_prof")
    arguments.add_argument("dossier")
    arguments.add_argument("--tours", type=int, default=7, help="timed rounds (default 7)")
    arguments.add_argument("--reference-commit", help="commit whose banque_rapide to measure against")
    arguments.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                           help="source tree holding that commit (default: this script's)")
    arguments.add_argument("--tours-reference", type=int, default=31,
                           help="interleaved rounds against the reference (default 31)")
    args = arguments.parse_args()
    for outil in ("valgrind", "callgrind_annotate", "gprof"):
        if shutil.which(outil) is None:
            erreur(f"{outil} is not installed (apt-get install valgrind binutils)")
    os.makedirs(args.dossier, exist_ok=True)
    racine = tempfile.mkdtemp(prefix="banque-parcours-")

    ordres = {"callgrind": [], "gprof": []}
    banque = plancher = None
    with open(args.etapes) as f:
        next(f)
        for ligne in f:
            ordre, etape, point, programme = ligne.rstrip("\n").split("\t")
            if ordre == "0":
                banque = programme
            elif ordre == "plancher":
                plancher = programme
            else:
                ordres[ordre].append((int(etape), point, programme))
    etapes = [(0, "-", banque)] + sorted(ordres["callgrind"])
    detour = [(0, "-", banque)] + sorted(ordres["gprof"])

    print("walkthrough: checking that every step writes banque's report and summary")
    programmes = [p for _, _, p in etapes[1:] + detour[1:]]
    empreinte = verifier_sorties(programmes, banque, racine)

    print(f"walkthrough: counting instructions with callgrind ({len(etapes) + 1} programs, about a minute)")
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        profils = list(pool.map(lambda p: profil_callgrind(p, racine), [p for _, _, p in etapes] + [plancher]))
    profil_plancher = profils.pop()
    print("walkthrough: page faults by function and the kernel's share (perf)")
    fautes = [fautes_perf(p, racine) for _, _, p in etapes]
    fautes_plancher = fautes_perf(plancher, racine)
    noyau = {p: part_du_noyau(p, racine) for p in [p for _, _, p in etapes] + [plancher]}
    print("walkthrough: pricing page faults and instructions with the floor")
    prix = prix_du_modele(plancher, profil_plancher, racine)
    print(f"walkthrough: cost model: {prix['faute']:.1f} µs per page fault, "
          f"{1000 * prix['instruction']:.3f} ns per instruction")

    # Each step must replace what the profile of the step before ranks first:
    # the algorithms by instructions, what is left after them by the model.
    restants = [p for _, p, _ in etapes[1:]]
    parts, desaccords = [], []
    for k in range(1, len(etapes)):
        point = etapes[k][1]
        if point in MODELE:
            total = cout_total(profils[k - 1], fautes[k - 1], prix)
            rang = sorted(((cout_modele(p, profils[k - 1], fautes[k - 1], prix) / total, p)
                           for p in restants if p in MODELE), reverse=True)
            mesure = "of the modelled cost"
        else:
            rang = classement(profils[k - 1], [p for p in restants if p not in MODELE], profil_plancher)
            mesure = "of the instructions"
        parts.append(dict((p, s) for s, p in rang)[point])
        print(f"  step {k - 1}: " + ", ".join(f"{p} {100 * s:.1f}%" for s, p in rang[:4]))
        egalite = point in MODELE and parts[-1] >= (1 - EGALITE) * rang[0][0]
        if rang[0][1] != point and egalite:
            print(f"  step {k}: {point} and {rang[0][1]} tie within the model's error")
        elif rang[0][1] != point:
            desaccords.append(f"step {k} replaces {point} ({100 * parts[-1]:.1f}% {mesure} of step {k - 1}), "
                              f"but step {k - 1}'s profile ranks {rang[0][1]} first "
                              f"({100 * rang[0][0]:.1f}%)")
        restants.remove(point)
    if desaccords:
        erreur("the order of the steps is not the order the profile gives; reorder "
               "BANQUE_ORDRE_PROFIL in CMakeLists.txt:\n  " + "\n  ".join(desaccords))
    print("walkthrough: the order of the steps is the order the profile gives")

    print("walkthrough: profiling banque_prof with gprof")
    parts_gprof = ordre_gprof(args.banque_prof, racine)
    selon_gprof = [p for p, _ in sorted(parts_gprof.items(), key=lambda x: -x[1])]
    suivi_gprof = [p for _, p, _ in detour[1:]]
    note_gprof = ""
    if selon_gprof != suivi_gprof:
        note_gprof = (f"This run of gprof ranked them {', '.join(selon_gprof)}; the detour follows "
                      f"{', '.join(suivi_gprof)}: gprof's 10 ms samples can swap hot spots of "
                      "nearly equal time.")
        print("walkthrough: note: " + note_gprof)

    print(f"walkthrough: timing {len(etapes) + len(detour)} programs, {args.tours} rounds")
    tous = list(dict.fromkeys([p for _, _, p in etapes] + [p for _, _, p in detour] + [plancher]))
    temps, _ = chronometrer(tous, args.tours, racine)
    memoire = {p: memoire_max(p, racine) for p in (banque, etapes[-1][2], plancher)}
    rapide = etapes[-1][2]

    # Today's banque_rapide and the floor against the reference, in turn,
    # round after round: ratios of CPU time taken within each round.
    objectifs = []
    if args.reference_commit:
        print(f"walkthrough: building banque_rapide of {args.reference_commit[:12]}")
        reference, pourquoi = construire_reference(args.source, args.reference_commit, racine)
        if reference is None:
            objectifs = [f"No comparison with the reference: {pourquoi}."]
        else:
            print(f"walkthrough: banque_rapide, the reference and the floor, {args.tours_reference} rounds")
            _, m = chronometrer([reference, rapide, plancher], args.tours_reference, racine)
            profil_ref = profil_callgrind(reference, racine)
            cpu = {p: statistics.median(x["cpu"] for x in m[p]) for p in m}
            fautes_tour = {p: statistics.median(x["fautes"] for x in m[p]) for p in m}
            contre_ref = rapport_median(m, rapide, reference)
            contre_plancher = rapport_median(m, rapide, plancher)
            memoire_ref = memoire_max(reference, racine)

            def oui(atteint):
                return "yes" if atteint else "**no**"

            objectifs = [
                f"Measured side by side: {args.tours_reference} rounds, each running the reference "
                f"(`banque_rapide` of `{args.reference_commit[:12]}`), today's `banque_rapide` and the floor "
                "in a random order drawn anew each round; CPU time is user + system time from the "
                "kernel's accounting of each finished run, ratios are medians of the ratios within "
                "each round.",
                "",
                "| Figure | Reference | `banque_rapide` | Floor | Target | Met |",
                "|---|---:|---:|---:|---|---|",
                f"| CPU time, median | {ms(cpu[reference])} | {ms(cpu[rapide])} | {ms(cpu[plancher])} | "
                f"≤ 0.5× the reference: **{contre_ref:.2f}×** | {oui(contre_ref <= 0.5)} |",
                f"| Page faults (minor) | {fautes_tour[reference]:.0f} | {fautes_tour[rapide]:.0f} | "
                f"{fautes_tour[plancher]:.0f} | ≤ 80 | {oui(fautes_tour[rapide] <= 80)} |",
                f"| Instructions (callgrind) | {profil_ref['total'] / 1e6:.1f} M | {profils[-1]['total'] / 1e6:.1f} M | "
                f"{profil_plancher['total'] / 1e6:.1f} M | ≤ 8.5 M | {oui(profils[-1]['total'] <= 8.5e6)} |",
                f"| CPU time over the floor's | | **{contre_plancher:.2f}×** | 1.00× | ≤ 1.15× | "
                f"{oui(contre_plancher <= 1.15)} |",
                f"| Peak resident memory (GNU time) | {memoire_ref} KiB | {memoire[rapide]} KiB | "
                f"{memoire[plancher]} KiB | < 5 MiB | "
                f"{oui(memoire[rapide] is not None and memoire[rapide] < 5 * 1024)} |",
            ]
            print("\n".join(objectifs))
    shutil.rmtree(racine)

    def nb_fautes(f):
        return f"{sum(f.values())}" if f else "n/a"

    def pourcent(x):
        return f"{100 * x:.0f}%" if x is not None else "n/a"

    t0 = temps[banque]
    lignes = ["| Step | Replaced | Its share before | Amdahl's prediction | Measured | Speed-up | "
              "Instructions | Page faults | Kernel | Fingerprint |",
              "|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"]
    lignes.append(f"| 0 | — (`banque`) | | | {ms(t0)} | 1.0× | {profils[0]['total'] / 1e6:,.1f} M | "
                  f"{nb_fautes(fautes[0])} | {pourcent(noyau[banque])} | `{empreinte}` |")
    for k in range(1, len(etapes)):
        _, point, programme = etapes[k]
        precedent = temps[etapes[k - 1][2]]
        prevu = precedent * (1 - parts[k - 1])
        nom = " (`banque_rapide`)" if k == len(etapes) - 1 else ""
        modele = "*" if point in MODELE else ""
        lignes.append(f"| {k} | {DESCRIPTIONS[point]}{nom} | {100 * parts[k - 1]:.1f}%{modele} | {ms(prevu)} | "
                      f"{ms(temps[programme])} | {t0 / temps[programme]:.1f}× | "
                      f"{profils[k]['total'] / 1e6:,.1f} M | {nb_fautes(fautes[k])} | "
                      f"{pourcent(noyau[programme])} | `{empreinte}` |")
    lignes.append(f"| floor | generate, format by hand, one `write`, fingerprint; the same block and "
                  f"start-up | | | {ms(temps[plancher])} | {t0 / temps[plancher]:.1f}× | "
                  f"{profil_plancher['total'] / 1e6:,.1f} M | {nb_fautes(fautes_plancher)} | "
                  f"{pourcent(noyau[plancher])} | (its own) |")
    rapport_plancher = temps[rapide] / temps[plancher]

    detour_lignes = ["| Step | Replaced (gprof's order) | gprof's share at -O0 | Measured | Speed-up |",
                     "|---:|---|---:|---:|---:|"]
    detour_lignes.append(f"| 0 | — (`banque`) | | {ms(t0)} | 1.0× |")
    for k, point, programme in detour[1:]:
        detour_lignes.append(f"| {k} | {DESCRIPTIONS[point]} | {100 * parts_gprof[point]:.1f}% | "
                             f"{ms(temps[programme])} | {t0 / temps[programme]:.1f}× |")

    final = profils[-1]
    haut = sorted(final["propre"].items(), key=lambda x: -x[1])[:8]
    haut_plancher = sorted(profil_plancher["propre"].items(), key=lambda x: -x[1])[:8]
    texte = [
        "# The optimisation walk-through",
        "",
        f"Median wall time of {args.tours} whole runs each, all programs in a new random order each round; shares are "
        "callgrind's instruction counts of the step before, where the replaced function is still "
        "naive, or, marked *, the share of the step before's cost in the model "
        f"({prix['faute']:.1f} µs per page fault, {1000 * prix['instruction']:.3f} ns per instruction, "
        "both measured on the floor at the start of this run); the prediction is Amdahl's law with a twin that "
        "costs nothing: time before × (1 − share). Page faults: one run, counted by perf; kernel: "
        "the kernel's share of perf's cpu-clock samples over three runs.",
        "",
        *lignes,
        "",
        *objectifs,
        "",
        f"`banque_rapide` / floor in wall time, medians of the {args.tours} rounds of the first "
        f"table: {rapport_plancher:.2f}× (too few and too short runs to rank the two; the CPU "
        "figure above, taken side by side round by round, is the one to read). Peak resident memory "
        f"(GNU time): `banque_rapide` {memoire[rapide]} KiB, floor {memoire[plancher]} KiB, "
        f"`banque` {memoire[banque]} KiB.",
        "",
        "## Following gprof's order instead",
        "",
        "gprof's flat profile of `banque_prof` (-O0 -pg) ranks the naive hot spots "
        f"{', '.join(selon_gprof)}. The same fixes, in that order:",
        "",
        *detour_lignes,
        "",
        note_gprof,
        "",
        "## What is left",
        "",
        f"`banque_rapide`: {final['total']:,} instructions; the floor: {profil_plancher['total']:,}.",
        "",
        "| `banque_rapide`, self | Ir | | floor, self | Ir |",
        "|---|---:|---|---|---:|",
    ]
    for (a, na), (b, nb) in zip(haut, haut_plancher):
        texte.append(f"| `{a}` | {100 * na / final['total']:.1f}% | | `{b}` | "
                     f"{100 * nb / profil_plancher['total']:.1f}% |")
    with open(os.path.join(args.dossier, "walkthrough.md"), "w") as f:
        f.write("\n".join(texte) + "\n")

    donnees = os.path.join(args.dossier, "walkthrough.dat")
    with open(donnees, "w") as f:
        f.write("# step callgrind_order_ms gprof_order_ms floor_ms page_faults\n")
        for k in range(len(etapes)):
            g = temps[detour[k][2]] if k < len(detour) else float("nan")
            nb = sum(fautes[k].values()) if fautes[k] else float("nan")
            f.write(f"{k} {1000 * temps[etapes[k][2]]:.3f} {1000 * g:.3f} {1000 * temps[plancher]:.3f} {nb}\n")
    svg = os.path.join(args.dossier, "walkthrough.svg")
    if shutil.which("gnuplot"):
        noms = ",".join(f'"{k}" {k}' for k in range(len(etapes)))
        # gnuplot would round a log axis up to the next power of ten.
        haut = 2000 * max(temps.values())
        script = f"""
set terminal svg size 900,520 dynamic font "Helvetica,12" background "white"
set output "{svg}"
set title "From banque to the floor: time and page faults after each step"
set logscale y 10
set yrange [1:{haut:.0f}]
set xlabel "step (hot spots replaced)"
set ylabel "median wall time (ms, log scale)"
set xtics ({noms})
set grid ytics mytics
set key top right
set y2label "page faults of one run (grey bars)"
set y2range [0:1000]
set y2tics 0,100,700
plot "{donnees}" using 1:5 axes x1y2 with impulses lw 6 lc rgb "#cccccc" title "page faults (right axis)", \\
     "" using 1:2 with linespoints lw 2 pt 7 title "in the order the profile gives", \\
     "" using 1:3 with linespoints lw 2 pt 5 title "in the order gprof (-O0) gives", \\
     "" using 1:4 with lines dt 2 lw 2 title "floor"
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    else:
        print("walkthrough: gnuplot is not installed (apt-get install gnuplot-nox); no chart")

    print(f"walkthrough: {os.path.join(args.dossier, 'walkthrough.md')}")
    print("\n".join(lignes))
    print(f"banque_rapide / floor (wall, {args.tours} rounds): {rapport_plancher:.2f}; peak memory of banque_rapide {memoire[rapide]} KiB")
    if memoire[rapide] is not None and memoire[rapide] >= 5 * 1024:
        erreur(f"banque_rapide peaks at {memoire[rapide]} KiB, over 5 MiB")


if __name__ == "__main__":
    main()
