#!/usr/bin/env python3
"""The table of hot spots, src/points_chauds.tsv, against the code and the
build: each naive function is in banque, each twin in the object of its
file in the fast library, each phase in the horloge.tsv that banque_horloge
writes; the build's lists of programs follow the table; and no other file
lists the keys again.

    points_chauds_coherents.py RACINE BUILD BANQUE BANQUE_HORLOGE BIBLIOTHEQUE_RAPIDE

Standard library, nm and git (without git, the tree is walked instead)."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

if len(sys.argv) != 6:
    sys.exit("usage: points_chauds_coherents.py RACINE BUILD BANQUE BANQUE_HORLOGE "
             "BIBLIOTHEQUE_RAPIDE")
RACINE, BUILD, BANQUE, HORLOGE, RAPIDE = map(os.path.abspath, sys.argv[1:6])
sys.path.insert(0, os.path.join(RACINE, "mesures"))
import points_chauds  # noqa: E402

# The files that may list the keys: the table, and main, whose phases they are.
LISTES_PERMISES = {"src/points_chauds.tsv", "src/banque.cpp"}
AU_PLUS = 5


def symboles(chemin):
    """{member or "": {short name}} of the functions defined in `chemin`."""
    sortie = subprocess.run(["nm", "-C", "-A", "--defined-only", chemin], capture_output=True,
                            text=True, check=True).stdout
    trouves = {}
    for ligne in sortie.splitlines():
        m = re.match(r"^(?:[^:]*:)?(?:([^:]*\.o):)?[0-9a-f]+ [tTwW] ([^( ]+)", ligne)
        if m:
            trouves.setdefault(os.path.basename(m.group(1) or ""), set()).add(m.group(2))
    return trouves


def colonnes(chemin, sorte):
    """The rows of the table `chemin` whose first column is `sorte`, as lists."""
    with open(chemin) as f:
        lignes = [ligne.rstrip("\n").split("\t") for ligne in f][1:]
    return [champs for champs in lignes if champs[0] == sorte]


def fichiers_du_depot(racine):
    """The tracked files, or every file outside build trees without git."""
    fin = subprocess.run(["git", "-C", racine, "ls-files"], capture_output=True, text=True,
                         check=False)
    if fin.returncode == 0:
        return fin.stdout.split()
    fichiers = []
    for dossier, sous, noms in os.walk(racine):
        sous[:] = [s for s in sous if not s.startswith(".") and s != "__pycache__"
                   and not (dossier == racine and s in ("tests", "docs"))
                   and not os.path.exists(os.path.join(dossier, s, "CMakeCache.txt"))]
        fichiers += [os.path.relpath(os.path.join(dossier, n), racine) for n in noms]
    return fichiers


def listes_des_cles(racine, cles):
    """[(file, line or None, keys named)] of the lines and files outside
    tests/ and docs/ that name more than AU_PLUS of the keys."""
    motif = re.compile(r"\b(" + "|".join(map(re.escape, cles)) + r")\b")
    trouvees = []
    for relatif in fichiers_du_depot(racine):
        if relatif.startswith(("tests/", "docs/")):
            continue
        try:
            with open(os.path.join(racine, relatif), encoding="utf-8") as f:
                texte = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        for numero, ligne in enumerate(texte.splitlines(), start=1):
            if len(set(motif.findall(ligne))) > AU_PLUS:
                trouvees.append((relatif, numero, sorted(set(motif.findall(ligne)))))
        if relatif not in LISTES_PERMISES and len(set(motif.findall(texte))) > AU_PLUS:
            trouvees.append((relatif, None, sorted(set(motif.findall(texte)))))
    return trouvees


class TableDesPointsChauds(unittest.TestCase):
    points = points_chauds.lire(os.path.join(RACINE, "src", "points_chauds.tsv"))
    cles = [p.cle for p in points]

    def test_les_fonctions_nommees_existent(self):
        naives = symboles(BANQUE)[""]
        par_objet = symboles(RAPIDE)
        for p in self.points:
            self.assertIn(p.naive, naives, f"{p.cle}: the naive function {p.naive} is not in {BANQUE}")
            objet = p.source + ".o"
            for jumeau in p.jumeaux:
                self.assertIn(jumeau, par_objet.get(objet, set()),
                              f"{p.cle}: the twin {jumeau} is not defined in src/rapide/{p.source}")

    def test_chaque_phase_est_dans_l_horloge(self):
        with tempfile.TemporaryDirectory() as dossier:
            fichier = os.path.join(dossier, "horloge.tsv")
            subprocess.run([HORLOGE], cwd=dossier, env=dict(os.environ, PHASES_FICHIER=fichier),
                           stdout=subprocess.DEVNULL, check=True, timeout=60)
            phases = [champs[1] for champs in colonnes(fichier, "phase")]
        for p in self.points:
            self.assertEqual(phases.count(p.phase), 1,
                             f"{p.cle}: its phase {p.phase} is not once among {HORLOGE}'s {phases}")
        self.assertEqual(len({p.phase for p in self.points}), len(self.points),
                         "two hot spots share a phase")

    def test_les_programmes_suivent_la_table(self):
        hors = colonnes(os.path.join(BUILD, "verite", "programmes.tsv"), "hors")
        etapes = colonnes(os.path.join(BUILD, "walkthrough", "etapes.tsv"), "callgrind")
        # The detour's programs of one hot spot each, whose mask has one bit.
        gprof = [champs for champs in colonnes(os.path.join(BUILD, "walkthrough", "a_la_demande.tsv"),
                                               "gprof") if bin(int(champs[1])).count("1") == 1]
        for nom, points, attendus in (
                ("verite/programmes.tsv's one-out programs", [c[2] for c in hors], self.cles),
                ("walkthrough/etapes.tsv's steps", [c[2] for c in etapes], self.cles),
                ("walkthrough/a_la_demande.tsv's gprof programs", [c[2] for c in gprof],
                 [p.cle for p in self.points if p.gprof])):
            self.assertEqual(points, attendus, f"{nom} do not follow src/points_chauds.tsv")

    def test_aucune_autre_liste_des_cles(self):
        listes = [f"{fichier}{'' if ligne is None else ':' + str(ligne)} lists the hot spots "
                  f"{', '.join(cles)}" for fichier, ligne, cles in listes_des_cles(RACINE, self.cles)]
        if listes:
            self.fail("; ".join(listes) + ": read them from src/points_chauds.tsv instead")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
