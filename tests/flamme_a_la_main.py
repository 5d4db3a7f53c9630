#!/usr/bin/env python3
"""Follows docs/flame-graphs.md's "Your own program, by hand": runs the ```sh
blocks marked <!-- flame how-to --> in order, in a temporary directory and
with the flamme under test, then checks what the page says they draw: whole
stacks of the small program, each of its functions named in all three
views, and the recursion one frame once merged.  Exits 77 (skipped) where
perf is missing or cannot record.

    flamme_a_la_main.py PAGE FLAMME PROFIL_SH"""
import re
import subprocess
import sys
import tempfile

MARQUE = "<!-- flame how-to -->"


def blocs(page):
    """The commands of every marked ```sh block, in the page's order."""
    return re.findall(re.escape(MARQUE) + r"\n```sh\n(.*?)```", page, re.S)


def cadres(svg, nom):
    """How many frames of the picture carry the name: each has a title that
    starts with it."""
    return len(re.findall(r"<title>" + re.escape(nom) + r"\b", svg))


def main():
    page_chemin, flamme, profil = sys.argv[1], sys.argv[2], sys.argv[3]
    # The page records as the profiles do: profil.sh knows whether perf is
    # there and allowed to.
    essai = subprocess.run(["sh", profil, "perf-possible"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=60, check=False)
    if essai.returncode != 0:
        print("flame how-to: skipped: " + (essai.stdout.strip().splitlines() or ["?"])[0][:300])
        return 77
    with open(page_chemin, encoding="utf-8") as f:
        commandes = blocs(f.read())
    if len(commandes) != 3:
        print(f"flame how-to: FAILED: expected the page's 3 marked blocks, found {len(commandes)}")
        return 1
    with tempfile.TemporaryDirectory() as dossier:
        script = "set -e\n" + "\n".join(commandes)
        script = script.replace("$PWD/build/flamme", flamme).replace("/tmp/ma-flamme", dossier)
        fin = subprocess.run(["bash", "-c", script], capture_output=True, text=True, timeout=240)
        if fin.returncode != 0:
            print("flame how-to: FAILED: the commands stopped:\n" + fin.stdout[-2000:] + fin.stderr[-2000:])
            return 1
        fautes = []
        with open(f"{dossier}/lent.folded") as f:
            piles = [ligne.rsplit(" ", 1)[0].split(";") for ligne in f if ligne.strip()]
        profondeur = max((p.count("fibonacci") for p in piles), default=0)
        if profondeur < 20:
            fautes.append(f"the deepest stack holds {profondeur} frames of fibonacci: "
                          "the stacks were not unwound whole")
        if not any("main" in p and "sommer_les_carres" in p for p in piles):
            fautes.append("no stack goes from main to sommer_les_carres")
        vues = {}
        for vue in ("lent", "lent-merged", "lent-inverted"):
            with open(f"{dossier}/{vue}.svg") as f:
                vues[vue] = f.read()
            for nom in ("fibonacci", "sommer_les_carres"):
                if cadres(vues[vue], nom) == 0:
                    fautes.append(f"{vue}.svg names no frame {nom}")
        if cadres(vues["lent-merged"], "fibonacci") != 1:
            fautes.append(f"lent-merged.svg has {cadres(vues['lent-merged'], 'fibonacci')} "
                          "frames of fibonacci, not one")
        if cadres(vues["lent"], "fibonacci") < 20:
            fautes.append("lent.svg draws no tower of fibonacci")
    for faute in fautes:
        print("flame how-to: FAILED: " + faute)
    if not fautes:
        print("flame how-to: the page's commands draw the three views of its program")
    return 1 if fautes else 0


if __name__ == "__main__":
    sys.exit(main())
