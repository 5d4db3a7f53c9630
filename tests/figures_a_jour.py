#!/usr/bin/env python3
"""Fails when a committed figure no longer describes the program: when the
files its target reads or runs have changed since the commit that its row of
docs/figures/runs.tsv names, or when that row names a tree that was never
committed.  A figure whose inputs did not change stays valid.

    figures_a_jour.py [RACINE]

Skips (exit 77, CTest's SKIP_RETURN_CODE) outside a git checkout, or when a
named commit is not in this clone's history.  Standard library only."""
import os
import subprocess
import sys

COMMUNS = ["src", "CMakeLists.txt", "mesures/documenter.sh"]
# The measuring library that the walk-through and the truth table share.
MESURES = ["mesures/coureur.py", "mesures/estimateurs.py", "mesures/plan.py", "mesures/lecteurs.py"]
# What each target of docs/figures/runs.tsv reads or runs, beyond COMMUNS.
ENTREES = {
    "profile": ["mesures/profil.sh", "mesures/lecteurs.py", "outils"],
    "profile-perf": ["mesures/profil.sh", "mesures/lecteurs.py"],
    "profile-callgrind": ["mesures/profil.sh", "mesures/lecteurs.py"],
    "profile-flame": ["mesures/profil.sh", "outils", "tests/navigateur"],
    "bench": ["bench"],
    "walkthrough": MESURES + ["mesures/parcours.py", "bench/prix_faute.cpp", "outils/remplissage.cpp"],
    "truth": MESURES + ["mesures/verite.py", "mesures/graphiques.py", "mesures/parts_gprof.py", "outils"],
}
SAUTE = 77


def git(racine, *arguments):
    return subprocess.run(["git", "-C", racine, *arguments], capture_output=True, text=True, check=False)


def fautes(racine):
    """What is stale, one line per target; raises LookupError when this
    checkout cannot tell."""
    if git(racine, "rev-parse", "--git-dir").returncode != 0:
        raise LookupError("not a git checkout: no history to compare the figures with")
    with open(os.path.join(racine, "docs", "figures", "runs.tsv"), encoding="utf-8") as f:
        lignes = [ligne.rstrip("\n").split("\t") for ligne in f if ligne.strip()]
    entete = lignes[0]
    colonne_cible, colonne_commit = entete.index("target"), entete.index("commit")
    resultat = []
    for champs in lignes[1:]:
        cible, commit = champs[colonne_cible], champs[colonne_commit]
        if cible not in ENTREES:
            resultat.append(f"{cible}: a target this check does not know; name its inputs in ENTREES")
            continue
        if "+" in commit or commit == "unknown":
            resultat.append(f"{cible}: its figures come from {commit}, a tree that was never committed; "
                            "run `cmake --build build --target docs` on a committed tree")
            continue
        if git(racine, "cat-file", "-e", f"{commit}^{{commit}}").returncode != 0:
            raise LookupError(f"commit {commit} of {cible} is not in this clone's history")
        chemins = COMMUNS + ENTREES[cible]
        # Against the working tree: an uncommitted change makes the figures
        # stale as surely as a committed one.
        changes = git(racine, "diff", "--name-only", commit, "--", *chemins).stdout.split()
        if changes:
            resultat.append(f"{cible}: its inputs changed since {commit}: {', '.join(changes[:6])}"
                            f"{' …' if len(changes) > 6 else ''}; run `cmake --build build --target docs`")
    return resultat


def main():
    racine = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        trouvees = fautes(racine)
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
