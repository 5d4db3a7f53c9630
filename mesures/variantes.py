#!/usr/bin/env python3
"""The programs that only a measurement needs, built when it asks for them.

The build lists them in DOSSIER/catalogue.tsv (each program's name, then
the options that banque_programme builds it with) and writes into
DOSSIER/reglages.txt the arguments that configure a build as it is
configured, one a line.  construire() configures the project in DOSSIER to
declare the programs asked for and nothing else, and builds them there.

    variantes.py [--travaux N] DOSSIER PROGRAMME...

builds them and prints their paths, one a line.  Standard library only."""
import argparse
import fcntl
import os
import re
import subprocess
import sys

DEMANDE = "demande.tsv"
JOURNAL = "construction.log"
# The arguments of the last configuration that succeeded.
FAITS = "reglages.faits"
VERROU = "verrou"


class Echec(Exception):
    """A program that could not be built, said in one line."""


def lire(chemin):
    """The file's text, or None when there is none."""
    try:
        with open(chemin, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def ecrire(chemin, texte):
    with open(chemin, "w", encoding="utf-8") as f:
        f.write(texte)


def catalogue(dossier):
    """{program: its line of the catalogue}.  Raises Echec without one."""
    chemin = os.path.join(dossier, "catalogue.tsv")
    texte = lire(chemin)
    if texte is None:
        raise Echec(f"no list of the programs built on demand at {chemin}: configure the build first")
    return {ligne.split("\t", 1)[0]: ligne for ligne in texte.splitlines()[1:]}


def cause(sortie):
    """The first error that cmake's output tells, in one line: its first
    line that says error, followed, for CMake's own errors, by the first
    sentence of the indented message under it; else its last line."""
    lignes = sortie.splitlines()
    for i, ligne in enumerate(lignes):
        if "error" in ligne.lower():
            if not ligne.startswith("CMake Error"):
                return ligne.strip()
            message = []
            for suite in lignes[i + 1:]:
                if suite.strip() and not suite[0].isspace():
                    break
                message.append(suite.strip())
            phrase = re.match(r"(.*?[.])(\s|$)", " ".join(m for m in message if m))
            return " ".join([ligne.strip()] + ([phrase.group(1)] if phrase else []))
    return next((l.strip() for l in reversed(lignes) if l.strip()), "no output")


def executer(commande, dossier, quoi):
    """Runs cmake, its output into DOSSIER/construction.log; raises Echec
    with `quoi` and the cause when it fails."""
    r = subprocess.run(commande, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       check=False)
    journal = os.path.join(dossier, JOURNAL)
    ecrire(journal, r.stdout)
    if r.returncode != 0:
        raise Echec(f"{quoi}: {cause(r.stdout)} (the whole output: {journal})")


def construire(dossier, noms, travaux=None):
    """Builds the programs `noms` of the catalogue in `dossier`, with
    `travaux` parallel jobs (default: CMAKE_BUILD_PARALLEL_LEVEL, or a job
    per core this process may run on), and returns their paths in the same
    order, absolute.  Configures only when the programs asked for or the
    build's settings differ from those of the last configuration, and
    builds only what is out of date.  Raises Echec, in one line, when a program is not
    in the catalogue or cannot be configured or built."""
    noms, dossier = list(noms), os.path.abspath(dossier)
    if not noms:
        return []
    lignes = catalogue(dossier)
    absents = [n for n in noms if n not in lignes]
    if absents:
        raise Echec(f"not in {os.path.join(dossier, 'catalogue.tsv')}: {', '.join(absents)}")
    demande = "programme\toptions\n" + "".join(lignes[n] + "\n" for n in sorted(set(noms)))
    reglages = lire(os.path.join(dossier, "reglages.txt"))
    if reglages is None:
        raise Echec(f"no settings at {os.path.join(dossier, 'reglages.txt')}: configure the build first")
    # Two measurements at once each wait for the other's programs.
    with open(os.path.join(dossier, VERROU), "w") as verrou:
        fcntl.flock(verrou, fcntl.LOCK_EX)
        configurer_et_construire(dossier, noms, demande, reglages, travaux)
    return [os.path.join(dossier, n) for n in noms]


def configurer_et_construire(dossier, noms, demande, reglages, travaux):
    """construire() once it holds the folder: the request `demande` is
    configured when it is new, then built."""
    chemin_demande = os.path.join(dossier, DEMANDE)
    arguments = reglages.splitlines() + ["-B", dossier, "-DBANQUE_DEMANDE:FILEPATH=" + chemin_demande]
    faits = os.path.join(dossier, FAITS)
    if (lire(chemin_demande) != demande or lire(faits) != "\n".join(arguments)
            or not os.path.exists(os.path.join(dossier, "CMakeCache.txt"))):
        ecrire(chemin_demande, demande)
        if os.path.exists(faits):
            os.remove(faits)
        executer(["cmake", *arguments], dossier, "cannot configure the programs built on demand")
        ecrire(faits, "\n".join(arguments))
    if travaux is None:
        travaux = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or len(os.sched_getaffinity(0)))
    executer(["cmake", "--build", dossier, "--parallel", str(travaux)], dossier,
             "cannot build " + ", ".join(noms))


def main():
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("dossier", help="the build's folder of them (build/variantes)")
    arguments.add_argument("programmes", nargs="+")
    arguments.add_argument("--travaux", type=int, help="parallel jobs")
    args = arguments.parse_args()
    try:
        for chemin in construire(args.dossier, args.programmes, args.travaux):
            print(chemin)
    except Echec as e:
        print(f"variantes: FAILED: {e}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
