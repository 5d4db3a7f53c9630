#!/usr/bin/env python3
"""The optimisation walk-through: from banque to the floor, one profiled step
at a time.

    parcours.py ETAPES.TSV BANQUE_PROF DOSSIER [--tours N]

ETAPES.TSV lists the programs the build made (order, step, hot spot replaced,
path).  For every program this script

  1. checks that it prints banque's summary and writes banque's rapport.txt,
     byte for byte;
  2. counts its instructions with callgrind and ranks the hot spots that are
     still naive: the next step must replace the first of them, or the script
     fails, naming both;
  3. times it as a whole process, all programs in turn, several rounds;

then writes DOSSIER/walkthrough.md (the table) and DOSSIER/walkthrough.svg
(time per step, both orders, drawn by gnuplot).  The order gprof's flat
profile of banque_prof gives is measured and recorded beside it.

Standard library only.  Exits 1 when a check fails.
"""
import argparse
import concurrent.futures
import os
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
    "index": ["indexer_par_id", "rechercher_par_id_rapide"],
}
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
    "tri": "`trier_par_montant`: qsort, comparison through a pointer → in place, by buckets of the key",
    "copies": "sorted working copies of two twins → a table of clients seen; pairs from the sorted order",
    "index": "hashed index → table addressed by the identifier",
    DEMARRAGE: "loading libstdc++ and libgcc_s → linked into the program",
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
    return nom.replace("(anonymous namespace)::", "")


def nom_callgrind(texte):
    """callgrind_annotate writes file:function; the file has no colon."""
    return nom_court(texte.split(":", 1)[1] if ":" in texte else texte)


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
    inclusif = {}
    for ligne in subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", sortie],
                                capture_output=True, text=True, check=True).stdout.splitlines():
        m = LIGNE_CALLGRIND.match(ligne)
        if m and not re.search(r"'\d+$", m.group(2)):
            nom = nom_callgrind(m.group(2))
            inclusif[nom] = max(inclusif.get(nom, 0), int(m.group(1).replace(",", "")))
    propre, par_objet, total = {}, {}, 0
    for ligne in subprocess.run(["callgrind_annotate", "--threshold=100", sortie],
                                capture_output=True, text=True, check=True).stdout.splitlines():
        m = LIGNE_CALLGRIND.match(ligne)
        if not m:
            continue
        n = int(m.group(1).replace(",", ""))
        if m.group(2).strip() == "PROGRAM TOTALS":
            total = n
            continue
        nom = nom_callgrind(m.group(2))
        propre[nom] = propre.get(nom, 0) + n
        objet = os.path.basename(m.group(3) or "")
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
        if point in ("tri", "copies", "index"):
            continue
        noms = fonctions + (["longueur"] if point == "ajout" else [])
        parts[point] = sum(secondes.get(f, 0) for f in noms) / total
    return parts


def chronometrer(programmes, tours, racine):
    """Median wall time of each program, the programs run in turn, round
    after round, so that a slow spell of the machine falls on all of them."""
    dossier = tempfile.mkdtemp(dir=racine)
    temps = {p: [] for p in programmes}
    with open(os.devnull, "wb") as nul:
        for _ in range(tours + 1):
            for p in programmes:
                debut = time.perf_counter()
                subprocess.run([p], cwd=dossier, stdout=nul, check=True)
                temps[p].append(time.perf_counter() - debut)
    shutil.rmtree(dossier)
    # The first round warms the caches and is not counted.
    return {p: statistics.median(t[1:]) for p, t in temps.items()}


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

    # Each step must replace what the profile of the step before ranks first.
    restants = [p for _, p, _ in etapes[1:]]
    parts, desaccords = [], []
    for k in range(1, len(etapes)):
        rang = classement(profils[k - 1], restants, profil_plancher)
        point = etapes[k][1]
        parts.append(dict((p, s) for s, p in rang)[point])
        print(f"  step {k - 1}: " + ", ".join(f"{p} {100 * s:.1f}%" for s, p in rang[:4]))
        if rang[0][1] != point:
            desaccords.append(f"step {k} replaces {point} ({100 * parts[-1]:.1f}% of step {k - 1}'s "
                              f"instructions), but step {k - 1}'s profile ranks {rang[0][1]} first "
                              f"({100 * rang[0][0]:.1f}%)")
        restants.remove(point)
    if desaccords:
        erreur("the order of the steps is not the order the profile gives; reorder "
               "BANQUE_ORDRE_PROFIL in CMakeLists.txt:\n  " + "\n  ".join(desaccords))
    print("walkthrough: the order of the steps is the order callgrind gives")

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
    temps = chronometrer(tous, args.tours, racine)
    memoire = {p: memoire_max(p, racine) for p in (banque, etapes[-1][2], plancher)}
    shutil.rmtree(racine)

    t0 = temps[banque]
    lignes = ["| Step | Replaced | Its share before | Amdahl's prediction | Measured | Speed-up | Fingerprint |",
              "|---:|---|---:|---:|---:|---:|---|"]
    lignes.append(f"| 0 | — (`banque`) | | | {ms(t0)} | 1.0× | `{empreinte}` |")
    for k in range(1, len(etapes)):
        _, point, programme = etapes[k]
        precedent = temps[etapes[k - 1][2]]
        prevu = precedent * (1 - parts[k - 1])
        nom = " (`banque_rapide`)" if k == len(etapes) - 1 else ""
        lignes.append(f"| {k} | {DESCRIPTIONS[point]}{nom} | {100 * parts[k - 1]:.1f}% | {ms(prevu)} | "
                      f"{ms(temps[programme])} | {t0 / temps[programme]:.1f}× | `{empreinte}` |")
    lignes.append(f"| floor | generate, format, write, fingerprint | | | {ms(temps[plancher])} | "
                  f"{t0 / temps[plancher]:.1f}× | (its own) |")
    rapide = etapes[-1][2]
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
        f"Median wall time of {args.tours} whole runs each, all programs in turn; shares are "
        "callgrind's instruction counts of the step before, where the replaced function is still "
        "naive; the prediction is Amdahl's law with a twin that costs nothing: "
        "time before × (1 − share).",
        "",
        *lignes,
        "",
        f"`banque_rapide` / floor: **{rapport_plancher:.2f}×**. Peak resident memory "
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
        f.write("# step callgrind_order_ms gprof_order_ms floor_ms\n")
        for k in range(len(etapes)):
            g = temps[detour[k][2]] if k < len(detour) else float("nan")
            f.write(f"{k} {1000 * temps[etapes[k][2]]:.3f} {1000 * g:.3f} {1000 * temps[plancher]:.3f}\n")
    svg = os.path.join(args.dossier, "walkthrough.svg")
    if shutil.which("gnuplot"):
        noms = ",".join(f'"{k}" {k}' for k in range(len(etapes)))
        script = f"""
set terminal svg size 900,520 dynamic font "Helvetica,12" background "white"
set output "{svg}"
set title "From banque to the floor: time after each step"
set logscale y 10
set xlabel "step (hot spots replaced)"
set ylabel "median wall time (ms, log scale)"
set xtics ({noms})
set grid ytics mytics
set key top right
plot "{donnees}" using 1:2 with linespoints lw 2 pt 7 title "in the order callgrind gives", \\
     "" using 1:3 with linespoints lw 2 pt 5 title "in the order gprof (-O0) gives", \\
     "" using 1:4 with lines dt 2 lw 2 title "floor"
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    else:
        print("walkthrough: gnuplot is not installed (apt-get install gnuplot-nox); no chart")

    print(f"walkthrough: {os.path.join(args.dossier, 'walkthrough.md')}")
    print("\n".join(lignes))
    print(f"banque_rapide / floor: {rapport_plancher:.2f}; peak memory of banque_rapide {memoire[rapide]} KiB")
    if memoire[rapide] is not None and memoire[rapide] >= 5 * 1024:
        erreur(f"banque_rapide peaks at {memoire[rapide]} KiB, over 5 MiB")


if __name__ == "__main__":
    main()
