#!/usr/bin/env python3
"""Which profiler to believe: each tool's share of every hot spot of banque
against what the run really saves when that hot spot costs nothing.

    verite.py --programmes PROGRAMMES.TSV --banque B --prof P --rapide R
              --couverture C --objets DIR --sources SRC DOSSIER [--tours N]

PROGRAMMES.TSV lists banque_aligne (order "aligne") and, for every hot spot,
the program where that hot spot alone is replaced by its fast twin, all
built with the same function alignment.  The script

  1. checks that every program prints banque's summary and writes banque's
     rapport.txt, byte for byte, and that the hot functions start at the
     same offset modulo 64 in every aligned program;
  2. times them as whole processes, all programs in turn, round after round:
     a hot spot's true share is (T(banque_aligne) - T(one-out)) / T(banque_aligne)
     on the medians, with a bootstrap interval over the rounds;
  3. profiles banque with perf and callgrind, banque_prof with gprof and perf,
     and sets each tool's share of every hot spot beside the true one;
  4. counts every line of the hot functions with gcov (BANQUE_COUVERTURE, an
     unoptimised --coverage build), callgrind, perf and gprof -l;
  5. simulates the caches and branch predictors with cachegrind on banque and
     banque_rapide;

and writes DOSSIER/verite.md and DOSSIER/verite.svg.  Standard library only.
Exits 1 when a check fails.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The same shortening of C++ names as the walk-through, beside this script.
from parcours import lire_callgrind_annote, nom_court

# The hot spots of banque: the functions whose inclusive cost is the hot
# spot's, and those whose own cost makes it up (the sort's work is done in
# the C library's qsort and the comparison it calls back).
POINTS = {
    "recursion": (["nb_facons_rendre"], ["nb_facons_rendre"]),
    "paires": (["nb_paires_opposees"], ["nb_paires_opposees"]),
    "recherche": (["rechercher_par_id"], ["rechercher_par_id"]),
    "ajout": (["ajouter_ligne"], ["ajouter_ligne", "longueur"]),
    "periode": (["meilleure_periode"], ["meilleure_periode"]),
    "totaux_clients": (["total_par_client"], ["total_par_client"]),
    "clients_distincts": (["nb_clients_distincts"], ["nb_clients_distincts"]),
    "totaux_jours": (["total_par_jour"], ["total_par_jour"]),
    "tri": (["trier_par_montant"],
            ["trier_par_montant", "cmp_montant_id", "msort_with_tmp", "msort_with_tmp.part.0",
             "__qsort_r", "qsort", "qsort_r"]),
}

# The hot functions whose lines are counted.
FONCTIONS_CHAUDES = ["nb_facons_rendre", "nb_paires_opposees", "rechercher_par_id", "longueur",
                     "meilleure_periode"]
# What stands for each hot spot in banque_rapide, for the cache figures.
JUMEAUX = {
    "recursion": ["nb_facons_rendre_rapide"],
    "paires": ["nb_paires_opposees_rapide", "nb_paires_opposees_triees"],
    "recherche": ["somme_des_requetes_rapide", "rechercher_par_id_rapide", "indexer_par_id",
                  "somme_des_requetes_directe"],
    "ajout": ["ajouter_ligne_rapide"],
    "periode": ["meilleure_periode_rapide"],
    "totaux_clients": ["total_par_client_rapide"],
    "clients_distincts": ["nb_clients_distincts_rapide", "nb_clients_distincts_par_table"],
    "totaux_jours": ["total_par_jour_rapide"],
    "tri": ["trier_par_montant_rapide"],
}

OUTILS = [
    ("gprof_propre", "gprof self (banque_prof)"),
    ("gprof_inclusif", "gprof inclusive (banque_prof)"),
    ("perf_propre", "perf self (banque)"),
    ("perf_enfants", "perf children (banque)"),
    ("callgrind", "callgrind inclusive Ir (banque)"),
    ("perf_prof", "perf children (banque_prof, mcount counted)"),
]


def erreur(message):
    print("truth: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


# ---------------------------------------------------------------- readers

GPROF_PLAT = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+([\d.]+)\s+(?:\d+\s+[\d.]+\s+[\d.]+\s+)?(\S.*)$")
GPROF_PRIMAIRE = re.compile(r"^\[\d+\]\s+([\d.]+)\s+[\d.]+\s+[\d.]+\s+(?:[\d+]+\s+)?(\S.*?)\s+\[\d+\]$")
GPROF_LIGNE = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+([\d.]+)\s+(?:\d+\s+[\d.]+\s+[\d.]+\s+)?"
                         r"(.+?) \(([^:()]+):(\d+) @ [0-9a-f]+\)$")


def lire_gprof_plat(texte):
    """Self seconds per function, from gprof's flat profile (-b -p)."""
    secondes = {}
    for ligne in texte.splitlines():
        m = GPROF_PLAT.match(ligne)
        if m:
            nom = nom_court(m.group(2))
            secondes[nom] = secondes.get(nom, 0.0) + float(m.group(1))
    return secondes


def lire_gprof_graphe(texte):
    """Percent of the sampled time in each function and its callees, from
    the primary lines of gprof's call graph (-b -q)."""
    parts = {}
    for ligne in texte.splitlines():
        m = GPROF_PRIMAIRE.match(ligne)
        if m:
            parts[nom_court(m.group(2))] = float(m.group(1))
    return parts


def lire_gprof_lignes(texte):
    """Self seconds per (source file, line), from gprof's line-level flat
    profile (-b -l -p)."""
    secondes = {}
    for ligne in texte.splitlines():
        m = GPROF_LIGNE.match(ligne)
        if m:
            cle = (os.path.basename(m.group(3)), int(m.group(4)))
            secondes[cle] = secondes.get(cle, 0.0) + float(m.group(1))
    return secondes


PERF_TRAME = re.compile(r"^\s+([0-9a-f]+)\s+(.*?)(?:\+0x([0-9a-f]+))?\s+\((.*)\)\s*$")


def lire_perf_script(texte):
    """The samples of `perf script -F ip,sym,symoff,dso` with call chains:
    a list of stacks, innermost frame first, each frame (function, address,
    object: "inlined" for a frame the compiler folded into the next)."""
    echantillons, pile = [], None
    for ligne in texte.splitlines():
        if not ligne.strip():
            if pile:
                echantillons.append(pile)
            pile = None
            continue
        m = PERF_TRAME.match(ligne)
        if m:
            if pile is None:
                pile = []
            pile.append((nom_court(m.group(2)), int(m.group(1), 16), os.path.basename(m.group(4))))
        elif pile:
            echantillons.append(pile)
            pile = None
    if pile:
        echantillons.append(pile)
    return echantillons


def parts_perf(echantillons):
    """Self and children percent per function: of the samples, those whose
    innermost frame is in it, and those with it anywhere on the stack (once
    per sample, however deep the recursion)."""
    propre, enfants = {}, {}
    for pile in echantillons:
        propre[pile[0][0]] = propre.get(pile[0][0], 0) + 1
        for nom in {f[0] for f in pile}:
            enfants[nom] = enfants.get(nom, 0) + 1
    total = len(echantillons) or 1
    return ({n: 100.0 * c / total for n, c in propre.items()},
            {n: 100.0 * c / total for n, c in enfants.items()})


def lire_callgrind_lignes(texte):
    """Own instructions per (source file, line) from a callgrind.out file;
    the cost a call line carries is the callee's and is left out.  Positions
    and compressed names are read as callgrind_annotate reads them."""
    noms = {"fl": {}, "fn": {}, "ob": {}}
    espace = {"fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl", "jfi": "fl",
              "fn": "fn", "cfn": "fn", "jfn": "fn", "ob": "ob", "cob": "ob"}

    def nommer(sorte, valeur):
        m = re.match(r"\((\d+)\)(?: (.*))?$", valeur)
        if not m:
            return valeur
        if m.group(2) is not None:
            noms[sorte][m.group(1)] = m.group(2)
        return noms[sorte].get(m.group(1), "")

    fichier, numero, appel, couts = "", 0, False, {}
    for ligne in texte.splitlines():
        cle = re.match(r"^([a-z]+)=(.*)$", ligne)
        if cle:
            if cle.group(1) in espace:
                nom = nommer(espace[cle.group(1)], cle.group(2))
                if cle.group(1) in ("fl", "fi", "fe"):
                    fichier = os.path.basename(nom)
            elif cle.group(1) == "calls":
                appel = True
            continue
        m = re.match(r"^([+-]\d+|\*|\d+)\s+(\d+)", ligne)
        if not m:
            continue
        position = m.group(1)
        if position == "*":
            pass
        elif position[0] in "+-":
            numero += int(position)
        else:
            numero = int(position)
        if appel:
            appel = False
            continue
        couts[(fichier, numero)] = couts.get((fichier, numero), 0) + int(m.group(2))
    return couts


GCOV_LIGNE = re.compile(r"^\s*([\d]+|#####|=====|-)\*?:\s*(\d+):(.*)$")


def lire_gcov(texte):
    """Execution count per (source file, line) of gcov's text output
    (gcov -t); lines without code are left out, lines never run count 0."""
    comptes, fichier = {}, ""
    for ligne in texte.splitlines():
        m = GCOV_LIGNE.match(ligne)
        if not m:
            continue
        if m.group(2) == "0":
            s = re.match(r"Source:(.*)", m.group(3))
            if s:
                fichier = os.path.basename(s.group(1))
            continue
        if m.group(1) == "-":
            continue
        n = 0 if m.group(1) in ("#####", "=====") else int(m.group(1))
        comptes[(fichier, int(m.group(2)))] = n
    return comptes


def lire_cachegrind(texte):
    """Event counts per function, summed over its lines, from a
    cachegrind.out file: {function: {event: count}}."""
    evenements, par_fonction, courante = [], {}, None
    for ligne in texte.splitlines():
        if ligne.startswith("events:"):
            evenements = ligne.split()[1:]
        elif ligne.startswith("fn="):
            courante = nom_court(ligne[3:])
            par_fonction.setdefault(courante, {e: 0 for e in evenements})
        elif courante is not None and re.match(r"^\d+ ", ligne):
            for e, v in zip(evenements, ligne.split()[1:]):
                par_fonction[courante][e] += int(v)
    return par_fonction


# ---------------------------------------------------------------- measures

def dossier_temporaire(racine):
    return tempfile.mkdtemp(dir=racine)


def lancer(commande, dossier, **options):
    return subprocess.run(commande, cwd=dossier, check=True, **options)


def executer(programme, dossier):
    resultat = subprocess.run([programme], cwd=dossier, capture_output=True, check=False)
    if resultat.returncode != 0:
        erreur(f"{programme} exited with status {resultat.returncode}")
    with open(os.path.join(dossier, "rapport.txt"), "rb") as f:
        return resultat.stdout, f.read()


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


def executer_chronometre(programme, dossier, nul):
    """Wall and CPU (user + system) seconds of one run."""
    debut = time.perf_counter()
    processus = subprocess.Popen([programme], cwd=dossier, stdout=nul)
    _, statut, usage = os.wait4(processus.pid, 0)
    processus.returncode = os.waitstatus_to_exitcode(statut)
    if processus.returncode != 0:
        erreur(f"{programme} exited with status {processus.returncode}")
    return time.perf_counter() - debut, usage.ru_utime + usage.ru_stime


def chronometrer(base, autres, tours, racine):
    """Pairs of runs: each program of `autres` right after or right before a
    run of `base` (which first is drawn), the programs in a new random order
    each round.  A slow spell of the machine lasting seconds then falls on
    both runs of a pair.  Returns, per program, the list over the rounds of
    (base's wall, base's CPU, its wall, its CPU); a first round warms the
    caches and is dropped."""
    dossier = dossier_temporaire(racine)
    paires = {p: [] for p in autres}
    ordre = list(autres)
    hasard = random.Random(17)
    with open(os.devnull, "wb") as nul:
        for tour in range(tours + 1):
            hasard.shuffle(ordre)
            for p in ordre:
                if hasard.random() < 0.5:
                    b = executer_chronometre(base, dossier, nul)
                    a = executer_chronometre(p, dossier, nul)
                else:
                    a = executer_chronometre(p, dossier, nul)
                    b = executer_chronometre(base, dossier, nul)
                if tour > 0:
                    paires[p].append((*b, *a))
            print(f"  round {tour}/{tours}", flush=True)
    return paires


def ecarts(paires, cpu=True):
    """The relative gain of each pair: (T(base) - T(program)) / T(base)."""
    i = 1 if cpu else 0
    return [(p[i] - p[i + 2]) / p[i] for p in paires]


def part_vraie(ecarts_):
    return statistics.median(ecarts_)


def intervalle(ecarts_, tirages=2000, graine=1):
    """95% percentile bootstrap of the median of the paired gains."""
    hasard = random.Random(graine)
    n = len(ecarts_)
    parts = sorted(statistics.median(hasard.choices(ecarts_, k=n)) for _ in range(tirages))
    return parts[int(0.025 * tirages)], parts[int(0.975 * tirages) - 1]


def tours_pour_un_point(ecarts_):
    """The fewest rounds after which the interval stays within +-1 point."""
    for k in range(5, len(ecarts_) + 1):
        if all((lambda b, h: (h - b) / 2 <= 0.01)(*intervalle(ecarts_[:j], 500))
               for j in range(k, len(ecarts_) + 1)):
            return k
    return None


# ---------------------------------------------------------------- profiles

def profil_gprof(banque_prof, racine):
    dossier = dossier_temporaire(racine)
    lancer([banque_prof], dossier, stdout=subprocess.DEVNULL)

    def gprof(*options):
        return lancer(["gprof", "-b", *options, banque_prof, "gmon.out"], dossier,
                      capture_output=True, text=True).stdout

    plat = lire_gprof_plat(gprof("-p"))
    total = sum(plat.values()) or 1
    return ({n: 100 * s / total for n, s in plat.items()}, lire_gprof_graphe(gprof("-q")),
            lire_gprof_lignes(gprof("-l", "-p")))


def echantillons_perf(programme, racine):
    dossier = dossier_temporaire(racine)
    if subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "999", "-m", "2048",
                       "--call-graph", "dwarf,65528", "-o", "perf.data", programme],
                      cwd=dossier, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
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
    dossier = dossier_temporaire(racine)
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
    dossier = dossier_temporaire(racine)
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
    dossier = dossier_temporaire(racine)
    sortie = os.path.join(dossier, "cachegrind.out")
    lancer(["valgrind", "--tool=cachegrind", "--cache-sim=yes", "--branch-sim=yes",
            f"--cachegrind-out-file={sortie}", programme], dossier,
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(sortie) as f:
        return lire_cachegrind(f.read())


# ---------------------------------------------------------------- the table

def somme(parts, noms):
    return sum(parts.get(n, 0.0) for n in noms)


def estimations(profils):
    """Each tool's share, in percent, of every hot spot."""
    gprof_propre, gprof_inclusif, perf_propre, perf_enfants, callgrind, perf_prof = profils
    resultat = {}
    for point, (inclusives, propres) in POINTS.items():
        resultat[point] = {
            "gprof_propre": somme(gprof_propre, propres),
            "gprof_inclusif": somme(gprof_inclusif, inclusives),
            "perf_propre": None if perf_propre is None else somme(perf_propre, propres),
            "perf_enfants": None if perf_enfants is None else somme(perf_enfants, inclusives),
            "callgrind": somme(callgrind, inclusives),
            "perf_prof": None if perf_prof is None else somme(perf_prof, inclusives),
        }
    return resultat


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


def pct(x, chiffres=1):
    return "n/a" if x is None else f"{x:.{chiffres}f}%"


def dessiner(verite, estim, chemin):
    """Estimate against truth, one mark per tool per hot spot, and the
    diagonal where an estimate equals the truth."""
    couleurs = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#a6761d"]
    formes = ["circle", "square", "diamond", "triangle", "cross", "star"]
    l, h, g, d, hb, bb = 960, 580, 70, 380, 40, 60
    valeurs = [v for e in estim.values() for v in e.values() if v is not None]
    maximum = max(10.0, max(valeurs + [100 * x for x in verite.values()]) * 1.08)
    minimum = min(0.0, min(100 * x for x in verite.values()))

    def X(v):
        return g + (v - minimum) / (maximum - minimum) * (l - g - d)

    def Y(v):
        return h - bb - (v - minimum) / (maximum - minimum) * (h - hb - bb)

    def marque(forme, x, y, couleur):
        if forme == "circle":
            return f'<circle cx="{x:.1f}" cy="{y:.1f}" r="5" fill="{couleur}"/>'
        if forme == "square":
            return f'<rect x="{x - 4.5:.1f}" y="{y - 4.5:.1f}" width="9" height="9" fill="{couleur}"/>'
        if forme == "diamond":
            return (f'<polygon points="{x:.1f},{y - 6:.1f} {x + 6:.1f},{y:.1f} {x:.1f},{y + 6:.1f} '
                    f'{x - 6:.1f},{y:.1f}" fill="{couleur}"/>')
        if forme == "triangle":
            return (f'<polygon points="{x:.1f},{y - 6:.1f} {x + 6:.1f},{y + 5:.1f} '
                    f'{x - 6:.1f},{y + 5:.1f}" fill="{couleur}"/>')
        if forme == "cross":
            return (f'<path d="M{x - 5:.1f},{y - 5:.1f}L{x + 5:.1f},{y + 5:.1f}M{x - 5:.1f},'
                    f'{y + 5:.1f}L{x + 5:.1f},{y - 5:.1f}" stroke="{couleur}" stroke-width="2.5"/>')
        return (f'<path d="M{x - 6:.1f},{y:.1f}L{x + 6:.1f},{y:.1f}M{x:.1f},{y - 6:.1f}L{x:.1f},'
                f'{y + 6:.1f}M{x - 4:.1f},{y - 4:.1f}L{x + 4:.1f},{y + 4:.1f}M{x - 4:.1f},{y + 4:.1f}'
                f'L{x + 4:.1f},{y - 4:.1f}" stroke="{couleur}" stroke-width="2"/>')

    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{l}" height="{h}" '
           'font-family="Helvetica, Arial, sans-serif" font-size="12">',
           f'<rect width="{l}" height="{h}" fill="white"/>',
           f'<text x="{(l - d + g) / 2:.0f}" y="22" text-anchor="middle" font-size="15">'
           'Each tool\'s share of a hot spot against what removing it saves</text>']
    pas = 10 if maximum <= 80 else 20
    minimum = min(minimum, -2.0)
    v = 0
    while v - pas >= minimum:
        v -= pas
    while v <= maximum:
        svg.append(f'<line x1="{X(minimum):.1f}" y1="{Y(v):.1f}" x2="{X(maximum):.1f}" y2="{Y(v):.1f}" '
                   'stroke="#ddd"/>')
        svg.append(f'<line x1="{X(v):.1f}" y1="{Y(minimum):.1f}" x2="{X(v):.1f}" y2="{Y(maximum):.1f}" '
                   'stroke="#ddd"/>')
        svg.append(f'<text x="{g - 8}" y="{Y(v) + 4:.1f}" text-anchor="end">{v}%</text>')
        svg.append(f'<text x="{X(v):.1f}" y="{h - bb + 18}" text-anchor="middle">{v}%</text>')
        v += pas
    svg.append(f'<line x1="{X(minimum):.1f}" y1="{Y(minimum):.1f}" x2="{X(maximum):.1f}" '
               f'y2="{Y(maximum):.1f}" stroke="#444" stroke-dasharray="6,4"/>')
    svg.append(f'<text x="{X(maximum * 0.62):.1f}" y="{Y(maximum * 0.62) - 8:.1f}" fill="#444" '
               'transform="rotate(-38 {0:.1f} {1:.1f})">estimate = truth</text>'.format(
                   X(maximum * 0.62), Y(maximum * 0.62) - 8))
    svg.append(f'<text x="{(l - d + g) / 2:.0f}" y="{h - 18}" text-anchor="middle">'
               'true share: time saved when the hot spot alone costs nothing (median of runs)</text>')
    svg.append(f'<text x="18" y="{(h - bb + hb) / 2:.0f}" text-anchor="middle" '
               f'transform="rotate(-90 18 {(h - bb + hb) / 2:.0f})">the tool\'s share</text>')
    for k, (cle, titre) in enumerate(OUTILS):
        for point, e in estim.items():
            if e[cle] is not None:
                svg.append(marque(formes[k], X(100 * verite[point]), Y(e[cle]), couleurs[k]))
        y = hb + 20 + 22 * k
        svg.append(marque(formes[k], l - d + 20, y - 4, couleurs[k]))
        svg.append(f'<text x="{l - d + 32}" y="{y}">{titre}</text>')
    y = hb + 20 + 22 * len(OUTILS) + 14
    svg.append(f'<text x="{l - d + 14}" y="{y}" font-weight="bold">hot spots, by true share</text>')
    for k, point in enumerate(sorted(verite, key=lambda p: -verite[p])):
        svg.append(f'<text x="{l - d + 14}" y="{y + 18 * (k + 1)}">{100 * verite[point]:.1f}%  '
                   f'{POINTS[point][0][0]}</text>')
    svg.append("</svg>")
    with open(chemin, "w") as f:
        f.write("\n".join(svg) + "\n")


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


def table_lignes(nom, fichier, source, gcov, callgrind, perf, gprof_l):
    bornes = bornes_fonction(source, nom)
    if bornes is None:
        return [f"`{nom}`: not found in {fichier}"]
    texte = source.splitlines()
    total_ir = sum(callgrind.get((fichier, n), 0) for n in range(bornes[0], bornes[1] + 1)) or 1
    total_perf = sum(perf.get((fichier, n), 0) for n in range(bornes[0], bornes[1] + 1)) or 1
    total_gprof = sum(gprof_l.get((fichier, n), 0) for n in range(bornes[0], bornes[1] + 1)) or 1
    lignes = [f"`{nom}` ({fichier}, lines {bornes[0]}–{bornes[1]}):", "",
              "| Line | Source | gcov count (-O0) | callgrind Ir (banque) | perf samples (banque) | "
              "gprof -l self (banque_prof) |", "|---:|---|---:|---:|---:|---:|"]
    for n in range(bornes[0], bornes[1] + 1):
        cle = (fichier, n)
        compte, ir, ech, sec = gcov.get(cle), callgrind.get(cle, 0), perf.get(cle, 0), gprof_l.get(cle, 0)
        if n != bornes[0] and not compte and not ir and not ech and not sec:
            continue
        if compte and not ir:
            ir_texte = "no code of its own"
            ech_texte = "no code of its own" if not ech else f"{ech} ({100 * ech / total_perf:.1f}%)"
        else:
            ir_texte = f"{ir:,} ({100 * ir / total_ir:.1f}%)"
            ech_texte = f"{ech} ({100 * ech / total_perf:.1f}%)"
        compte_texte = "no code" if compte is None else f"{compte:,}"
        source_texte = texte[n - 1].strip().replace("|", "\\|")
        lignes.append(f"| {n} | `{source_texte}` | {compte_texte} | {ir_texte} | {ech_texte} | "
                      f"{sec:.2f} s ({100 * sec / total_gprof:.0f}%) |")
    return lignes


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("programmes", "banque", "prof", "rapide", "couverture", "objets", "sources"):
        arguments.add_argument("--" + option, required=True)
    arguments.add_argument("dossier")
    arguments.add_argument("--tours", type=int, default=int(os.environ.get("VERITE_TOURS", "15")),
                           help="timed rounds (default 15, or VERITE_TOURS)")
    args = arguments.parse_args()
    for outil in ("valgrind", "callgrind_annotate", "gprof", "gcov", "nm", "addr2line"):
        if shutil.which(outil) is None:
            erreur(f"{outil} is not installed (apt-get install valgrind binutils gcc)")
    os.makedirs(args.dossier, exist_ok=True)
    racine = tempfile.mkdtemp(prefix="banque-verite-")

    hors, aligne = {}, None
    with open(args.programmes) as f:
        next(f)
        for ligne in f:
            ordre, _, point, programme = ligne.rstrip("\n").split("\t")
            if ordre == "aligne":
                aligne = programme
            else:
                hors[point] = programme
    if set(hors) != set(POINTS):
        erreur(f"the programs list {sorted(hors)}, not the hot spots {sorted(POINTS)}")

    print("truth: checking that every program writes banque's report and summary")
    dossier = dossier_temporaire(racine)
    attendu = executer(args.banque, dossier)
    for programme in [aligne, args.rapide] + list(hors.values()):
        if executer(programme, dossier) != attendu:
            erreur(f"{os.path.basename(programme)} does not print banque's summary and report")

    print("truth: checking where the hot functions start")
    noms = [n for inclusives, _ in POINTS.values() for n in inclusives] + ["longueur"]
    decalages = {}
    for programme in [aligne] + list(hors.values()):
        for nom, a in adresses(programme, noms).items():
            decalages.setdefault(nom, {})[os.path.basename(programme)] = a % 64
    for nom, par_programme in decalages.items():
        if len(set(par_programme.values())) != 1:
            erreur(f"{nom} starts at different offsets modulo 64: {par_programme}")
    defaut = {n: a % 64 for n, a in adresses(args.banque, noms).items()}

    print(f"truth: timing {len(hors) + 2} programs, {args.tours} rounds")
    paires = chronometrer(aligne, [args.banque] + [hors[p] for p in POINTS], args.tours, racine)
    gains = {p: ecarts(paires[hors[p]]) for p in POINTS}
    verite = {p: part_vraie(gains[p]) for p in POINTS}
    intervalles = {p: intervalle(gains[p]) for p in POINTS}
    # The layout's gain: banque as built by default against the same code aligned.
    gain_disposition = [-x / (1 - x) for x in ecarts(paires[args.banque])]
    disposition = part_vraie(gain_disposition)
    intervalle_disposition = intervalle(gain_disposition)
    plus_grands = sorted(POINTS, key=lambda p: -verite[p])[:2]
    tours_un_point = {p: tours_pour_un_point(gains[p]) for p in plus_grands}

    print("truth: profiling banque_prof with gprof")
    gprof_propre, gprof_inclusif, gprof_lignes = profil_gprof(args.prof, racine)
    print("truth: profiling banque and banque_prof with perf")
    if shutil.which("perf"):
        ech_banque = echantillons_perf(args.banque, racine)
        ech_prof = echantillons_perf(args.prof, racine)
    else:
        ech_banque = ech_prof = None
    perf_propre, perf_enfants = parts_perf(ech_banque) if ech_banque else (None, None)
    perf_prof = parts_perf(ech_prof)[1] if ech_prof else None
    perf_lignes = lignes_perf(ech_banque, args.banque) if ech_banque else {}
    print("truth: counting instructions of banque with callgrind")
    callgrind, callgrind_lignes = profil_callgrind(args.banque, racine)
    print("truth: counting lines with gcov")
    gcov = comptes_gcov(args.couverture, args.objets, racine)
    print("truth: simulating caches and branches with cachegrind (banque, banque_rapide)")
    cache_banque = profil_cachegrind(args.banque, racine)
    cache_rapide = profil_cachegrind(args.rapide, racine)
    shutil.rmtree(racine)

    estim = estimations((gprof_propre, gprof_inclusif, perf_propre, perf_enfants, callgrind,
                         perf_prof))
    ordre = sorted(POINTS, key=lambda p: -verite[p])
    en_tete = "| Hot spot | True share (95% interval) | " + " | ".join(t for _, t in OUTILS) + " |"
    lignes = [en_tete, "|---|---:|" + "---:|" * len(OUTILS)]
    for p in ordre:
        b, h = intervalles[p]
        lignes.append(f"| `{POINTS[p][0][0]}` | **{100 * verite[p]:.1f}%** ({100 * b:.1f} … "
                      f"{100 * h:.1f}) | " + " | ".join(pct(estim[p][c]) for c, _ in OUTILS) + " |")
    erreurs, rangs = [], []
    for c, _ in OUTILS:
        valeurs = [estim[p][c] for p in POINTS]
        if None in valeurs:
            erreurs.append("n/a")
            rangs.append("n/a")
            continue
        mae = statistics.mean(abs(estim[p][c] - 100 * verite[p]) for p in POINTS)
        meme, distincts = accord(verite, intervalles, {p: estim[p][c] for p in POINTS})
        erreurs.append(f"{mae:.1f} pts")
        rangs.append(f"{'yes' if meme == distincts else 'no'} ({meme}/{distincts})")
    lignes.append("| *mean absolute error* | | " + " | ".join(erreurs) + " |")
    lignes.append("| *true order kept* | | " + " | ".join(rangs) + " |")
    lignes.append(f"| *layout: `banque` default → aligned* | {100 * disposition:+.1f}% "
                  f"({100 * intervalle_disposition[0]:+.1f} … {100 * intervalle_disposition[1]:+.1f}) |"
                  + " |" * len(OUTILS))

    med = statistics.median([x[1] for p in paires.values() for x in p])
    med_mur = statistics.median([x[0] for p in paires.values() for x in p])
    verite_mur = {p: part_vraie(ecarts(paires[hors[p]], cpu=False)) for p in POINTS}
    tri = verite["tri"]
    texte = [
        "# Which profiler to believe",
        "",
        "True share: the median over "
        f"{args.tours} rounds of (T(`banque_aligne`) − T(one-out)) / T(`banque_aligne`), each "
        "one-out run paired with a run of `banque_aligne` right before or after it, the programs "
        "in a new random order each round, T the CPU time (user + system) of a whole run. The "
        "interval is a 95% percentile bootstrap of that median over the rounds. Pairs of adjacent "
        "runs, and CPU rather than wall time, because the machine is shared: a slow spell lasting "
        "seconds falls on both runs of a pair, and a run that waits for a core is not slower code. "
        "Every program timed is built with `-falign-functions=64`, its libraries too, and each "
        "hot function starts at the same offset modulo 64 in all of them (checked); the layout "
        "row times `banque` as built by default against `banque_aligne`, the same code aligned "
        "(positive: the aligned one is faster).",
        "",
        *lignes,
        "",
        "*true order kept*: of the pairs of hot spots whose true intervals do not overlap, how "
        "many the tool orders the same way.",
        "",
        f"The sort's true share: {100 * tri:.1f}% ({'below' if tri < 0.01 else 'NOT below'} 1%). "
        f"Median run of `banque_aligne`: {1000 * med:.0f} ms of CPU time, {1000 * med_mur:.0f} ms "
        "wall. The same shares on wall time: " +
        ", ".join(f"`{POINTS[p][0][0]}` {100 * verite_mur[p]:.1f}%" for p in ordre) + ".",
        "",
        "Rounds after which the interval stayed within ±1 point: " + "; ".join(
            f"`{POINTS[p][0][0]}` {'not within ' + str(args.tours) if k is None else k}"
            for p, k in tours_un_point.items()) + ".",
        "",
        "Offsets modulo 64 of the hot functions: aligned programs " + ", ".join(
            f"`{n}` {next(iter(v.values()))}" for n, v in sorted(decalages.items())) +
        "; `banque` as built by default " + ", ".join(f"`{n}` {o}" for n, o in sorted(defaut.items())) +
        ".",
        "",
        "## The hot lines",
        "",
        "gcov counts every line of an unoptimised `--coverage` build of the naive program; "
        "callgrind's instructions and perf's samples are those of the optimised `banque`, read "
        "through its debugging information; gprof -l samples `banque_prof`. Lines without cost in "
        "any tool are left out. \"no code of its own\": the line runs (gcov) but the optimised "
        "program charges its instructions to another line.",
        "",
    ]
    sources = {}
    for nom in FONCTIONS_CHAUDES:
        fichier = "rapport.cpp" if nom == "longueur" else "analyses.cpp"
        if fichier not in sources:
            with open(os.path.join(args.sources, fichier)) as f:
                sources[fichier] = f.read()
        texte += table_lignes(nom, fichier, sources[fichier], gcov, callgrind_lignes, perf_lignes,
                              gprof_lignes)
        texte.append("")
    texte += [
        "## Caches and branches, simulated",
        "",
        "cachegrind (`--cache-sim=yes --branch-sim=yes`), per function; `banque_rapide`'s twin "
        "beside each naive function. D1: first-level data cache misses, reads and writes; LL: "
        "last-level misses, data and instructions; mispredicted: conditional and indirect.",
        "",
        "| `banque`: naive functions | Ir | D1 misses | LL misses | Mispredicted | | `banque_rapide`: their twins | Ir | "
        "D1 misses | LL misses | Mispredicted |",
        "|---|---:|---:|---:|---:|---|---|---:|---:|---:|---:|",
    ]

    def chiffres(e):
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

    for point in ordre:
        naives, jumeaux = POINTS[point][1], JUMEAUX[point]
        texte.append(f"| {' + '.join(f'`{n}`' for n in naives if n in cache_banque)} | " +
                     " | ".join(chiffres(somme_evenements(cache_banque, naives))) + " | | " +
                     " + ".join(f"`{n}`" for n in jumeaux if n in cache_rapide) + " | " +
                     " | ".join(chiffres(somme_evenements(cache_rapide, jumeaux))) + " |")
    for e, nom in ((cache_banque, "banque"), (cache_rapide, "banque_rapide")):
        tout = {k: sum(f.get(k, 0) for f in e.values()) for k in ("Ir", "D1mr", "D1mw", "DLmr",
                                                                    "DLmw", "ILmr", "Bcm", "Bim")}
        texte.append(f"| *{nom}, whole run* | " + " | ".join(chiffres(tout)) + " | | | | | | |")
    with open(os.path.join(args.dossier, "verite.md"), "w") as f:
        f.write("\n".join(texte) + "\n")
    dessiner(verite, estim, os.path.join(args.dossier, "verite.svg"))
    with open(os.path.join(args.dossier, "temps.tsv"), "w") as f:
        f.write("programme\ttour\tbase_mur\tbase_cpu\tmur\tcpu\n")
        for p, liste in paires.items():
            for k, x in enumerate(liste):
                f.write(f"{os.path.basename(p)}\t{k + 1}\t" + "\t".join(f"{v:.4f}" for v in x) + "\n")
    print("\n".join(lignes))
    print(f"truth: {os.path.join(args.dossier, 'verite.md')}")


if __name__ == "__main__":
    main()
