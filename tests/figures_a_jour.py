#!/usr/bin/env python3
"""Fails when a committed figure no longer describes the program: when the
files its run reads or runs have changed since the commit that its row
names, or when that row names a tree that was never committed.  A figure
whose inputs did not change stays valid.  The rows are those of
docs/figures/runs.tsv, one per target of the docs target, and of
docs/figures/racine-neuve.tsv, one per README command run in a fresh root
(.ci/racine_neuve.sh); for those, the command that the README gives under
its mark is an input too.

    figures_a_jour.py [RACINE]

Skips (exit 77, CTest's SKIP_RETURN_CODE) outside a git checkout, or when a
named commit is not in this clone's history.  Standard library only."""
import os
import re
import subprocess
import sys

COMMUNS = ["src", "CMakeLists.txt", "cmake", "mesures/documenter.sh"]
# The measuring library that the walk-through and the truth table share.
MESURES = ["mesures/coureur.py", "mesures/estimateurs.py", "mesures/plan.py", "mesures/lecteurs.py",
           "mesures/resultats.py", "mesures/points_chauds.py"]
# What each target of docs/figures/runs.tsv reads or runs, beyond COMMUNS.
ENTREES = {
    "profile": ["mesures/profil.sh", "mesures/lecteurs.py", "outils"],
    "profile-perf": ["mesures/profil.sh", "mesures/lecteurs.py"],
    "profile-callgrind": ["mesures/profil.sh", "mesures/lecteurs.py"],
    "profile-flame": ["mesures/profil.sh", "outils", "tests/navigateur"],
    "bench": ["bench"],
    "walkthrough": MESURES + ["mesures/parcours.py", "mesures/variantes.py", "mesures/graphiques.py",
                              "mesures/pages.py", "mesures/gabarits", "bench/prix_faute.cpp",
                              "outils/remplissage.cpp"],
    "truth": MESURES + ["mesures/verite.py", "mesures/variantes.py", "mesures/graphiques.py",
                        "mesures/parts_gprof.py", "mesures/pages.py", "mesures/gabarits",
                        "outils"],
}
# A page whose commands a run follows is an input by its commands and their
# marks alone: rewriting its quotes of that very run does not date it.
CODE = "::commands"
# The fresh root: what it clones and sets up, and what each README command
# builds and runs there.  Configuring reads tests/CMakeLists.txt; the test
# command builds everything and runs every test, the tutorial's and the
# flame page's commands among them.
RACINE = [".ci/racine_neuve.sh", ".ci/commande_des_tests.sh"]
ENTREES_RACINE = {
    "run command": RACINE + ["src", "CMakeLists.txt", "cmake", "tests/CMakeLists.txt"],
    "./verifier.sh": RACINE + ["verifier.sh", "paquets.sh", "CMakeLists.txt", "cmake", "src", "outils", "mesures",
                               "tests", "bench", "fuzz", "exercices", "docs/tutorial.md" + CODE,
                               "docs/flame-graphs.md" + CODE],
}
# The tutorial followed by a user other than root (.ci/tutoriel_eleve.sh):
# what it builds and runs, its test, and the page's commands.
ENTREES_TUTORIEL = {
    "a user other than root": [".ci/tutoriel_eleve.sh", "tests/tutoriel.py", "docs/tutorial.md" + CODE,
                               "src", "CMakeLists.txt", "cmake", "tests/CMakeLists.txt", "tests/test_essai.cpp",
                               "tests/jeux_aleatoires.h", "mesures", "outils", "exercices"],
}
# The README's mark above each command (.ci/commande_des_tests.sh).
MARQUES = {"run command": "run command", "./verifier.sh": "test command"}
# Each table: its key column, each row's inputs (and where they are named),
# and what makes its figures again.
TABLES = [
    ("runs.tsv", "target", {c: COMMUNS + e for c, e in ENTREES.items()}, "ENTREES",
     "run `cmake --build build --target docs`"),
    ("racine-neuve.tsv", "command", ENTREES_RACINE, "ENTREES_RACINE",
     "run `sudo .ci/racine_neuve.sh --figures docs/figures/racine-neuve.tsv`"),
    ("tutorial.tsv", "run", ENTREES_TUTORIEL, "ENTREES_TUTORIEL",
     "run `sudo .ci/tutoriel_eleve.sh --figures docs/figures/tutorial.tsv`"),
]
SAUTE = 77
# A run that makes one of these tables anew runs this check too, before its
# table exists: it names that table here, and its rows are not judged.
EN_COURS = "BANQUE_FIGURES_EN_COURS"


def git(racine, *arguments):
    return subprocess.run(["git", "-C", racine, *arguments], capture_output=True, text=True, check=False)


def commande(readme, marque):
    """The README's indented lines under <!-- marque -->, as
    .ci/commande_des_tests.sh reads them."""
    lignes, vu = [], False
    for ligne in readme.splitlines():
        if not vu:
            vu = f"<!-- {marque} -->" in ligne
        elif ligne.startswith("    "):
            lignes.append(ligne[4:])
        elif lignes or ligne.strip():
            break
    return lignes


def commandes_de_page(texte):
    """A page's fenced blocks and its HTML comments, in order: what a test
    that follows the page runs."""
    return re.findall(r"^<!--.*?-->|^```.*?^```", texte, re.M | re.S)


def pages_changees(racine, commit, pages):
    """The pages among `pages` whose commands differ between `commit` and
    the working tree."""
    changees = []
    for page in pages:
        try:
            with open(os.path.join(racine, page), encoding="utf-8") as f:
                aujourdhui = commandes_de_page(f.read())
        except FileNotFoundError:
            aujourdhui = []
        if aujourdhui != commandes_de_page(git(racine, "show", f"{commit}:{page}").stdout):
            changees.append(f"{page}'s commands")
    return changees


def fautes(racine, en_cours=""):
    """What is stale, one line per row, but in the table `en_cours` names;
    raises LookupError when this checkout cannot tell."""
    if git(racine, "rev-parse", "--git-dir").returncode != 0:
        raise LookupError("not a git checkout: no history to compare the figures with")
    resultat = []
    for fichier, colonne, entrees, nom_des_entrees, remede in TABLES:
        chemin = os.path.join(racine, "docs", "figures", fichier)
        if fichier == en_cours or (fichier != "runs.tsv" and not os.path.exists(chemin)):
            continue
        with open(chemin, encoding="utf-8") as f:
            lignes = [ligne.rstrip("\n").split("\t") for ligne in f if ligne.strip()]
        entete = lignes[0]
        colonne_cle, colonne_commit = entete.index(colonne), entete.index("commit")
        for champs in lignes[1:]:
            cle, commit = champs[colonne_cle], champs[colonne_commit]
            nom = cle if fichier == "runs.tsv" else f"{fichier}, {cle}"
            if cle not in entrees:
                resultat.append(f"{nom}: a row this check does not know; name its inputs in {nom_des_entrees}")
                continue
            if "+" in commit or commit == "unknown":
                resultat.append(f"{nom}: its figures come from {commit}, a tree that was never committed; "
                                f"{remede} on a committed tree")
                continue
            if git(racine, "cat-file", "-e", f"{commit}^{{commit}}").returncode != 0:
                raise LookupError(f"commit {commit} of {nom} is not in this clone's history")
            # Against the working tree: an uncommitted change makes the
            # figures stale as surely as a committed one.
            chemins = [e for e in entrees[cle] if not e.endswith(CODE)]
            pages = [e[:-len(CODE)] for e in entrees[cle] if e.endswith(CODE)]
            changes = git(racine, "diff", "--name-only", commit, "--", *chemins).stdout.split()
            changes += pages_changees(racine, commit, pages)
            if cle in MARQUES:
                with open(os.path.join(racine, "README.md"), encoding="utf-8") as f:
                    aujourdhui = commande(f.read(), MARQUES[cle])
                alors = commande(git(racine, "show", f"{commit}:README.md").stdout, MARQUES[cle])
                if aujourdhui != alors:
                    changes.insert(0, f"README.md's {MARQUES[cle]}")
            if changes:
                resultat.append(f"{nom}: its inputs changed since {commit}: {', '.join(changes[:6])}"
                                f"{' …' if len(changes) > 6 else ''}; {remede}")
    return resultat


def main():
    racine = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    en_cours = os.environ.get(EN_COURS, "")
    if en_cours:
        print(f"figures: {en_cours} not judged: this run makes it anew")
    try:
        trouvees = fautes(racine, en_cours)
    except LookupError as e:
        print(f"figures: skipped: {e}")
        return SAUTE
    for faute in trouvees:
        print(f"figures: stale: {faute}")
    if trouvees:
        return 1
    print("figures: every committed figure comes from a commit whose inputs are today's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
