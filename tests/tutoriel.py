#!/usr/bin/env python3
"""Follows docs/tutorial.md on a copy of the source tree: runs every ```sh
block in order and writes every ```cpp block marked with
"<!-- tutorial: PATH -->" to PATH, as the reader is told to.  Then checks
what the page promises: the check accepts the new version, and the hot spot
it fixed falls to a small share of the profile.

    tutoriel.py SOURCE_DIR WORK_DIR"""

import pathlib
import re
import shutil
import subprocess
import sys

DELAI = 600  # seconds for one block of commands


def etapes(page):
    """("sh", commands) and ("fichier", path, text) in the page's order."""
    cible = None
    bloc = None
    for ligne in page.splitlines(keepends=True):
        if bloc is None:
            m = re.match(r"<!-- tutorial: (\S+) -->", ligne)
            if m:
                cible = m.group(1)
            m = re.match(r"```(\w*)", ligne)
            if m:
                bloc = (m.group(1), [])
            continue
        if ligne.startswith("```"):
            langue, lignes = bloc
            if langue == "sh":
                yield ("sh", "".join(lignes))
            elif cible is not None:
                yield ("fichier", cible, "".join(lignes))
            cible = None
            bloc = None
        else:
            bloc[1].append(ligne)


def main():
    source = pathlib.Path(sys.argv[1])
    copie = pathlib.Path(sys.argv[2]) / "arbre"
    shutil.rmtree(copie, ignore_errors=True)
    shutil.copytree(source, copie, ignore=shutil.ignore_patterns("build*", ".git", "Testing"))
    sorties = []
    fichiers = 0
    for etape in etapes((source / "docs" / "tutorial.md").read_text(encoding="utf-8")):
        if etape[0] == "fichier":
            (copie / etape[1]).write_text(etape[2], encoding="utf-8")
            print(f"tutorial: wrote {etape[1]}", flush=True)
            fichiers += 1
            continue
        print(f"tutorial: $ {etape[1].strip()}", flush=True)
        fin = subprocess.run(["bash", "-euo", "pipefail", "-c", etape[1]], cwd=copie,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=DELAI, check=False)
        print(fin.stdout, flush=True)
        if fin.returncode != 0:
            print(f"FAILED: the tutorial's command exited with status {fin.returncode}:\n"
                  f"{etape[1]}")
            return 1
        sorties.append(fin.stdout)
    if fichiers == 0 or not sorties:
        print("FAILED: the tutorial has no file to write or no command to run")
        return 1

    sortie = "\n".join(sorties)
    echecs = []
    if "essai: accepted" not in sortie:
        echecs.append("the check did not accept the tutorial's version")
    m = re.search(r"^  nb_paires_opposees +([0-9.]+)% +([0-9.]+)%$", sortie, re.M)
    if not m:
        echecs.append("the check printed no share for nb_paires_opposees")
    elif not float(m.group(2)) < 5.0 < float(m.group(1)):
        echecs.append(f"nb_paires_opposees went from {m.group(1)}% to {m.group(2)}%, "
                      "not from a hot spot to a small share")
    for echec in echecs:
        print(f"FAILED: {echec}")
    return 1 if echecs else 0


if __name__ == "__main__":
    sys.exit(main())
