#!/usr/bin/env python3
"""The pages' measured figures, quoted from the committed run's tables.

A page quotes a figure as a link to the table it comes from, with the cell's
row and column as the link's title:

    the recursion takes [56.8% (50.1 … 58.4)](figures/verite.md "nb_facons_rendre / True share")

The row is the table's first cell, without its Markdown; the column is the
start of a header (any start that names one column of that table).  A .tsv
file under docs/figures/ is a table too, its first line the header.

    citer.py verifier [RACINE]   every quote equals its cell; no measured
                                 figure typed by hand outside a quote
    citer.py ecrire [RACINE]     every quote rewritten from its cell

RACINE is the project's root (default: this file's parent's parent); the
pages are README.md and docs/*.md, the tables docs/figures/*.md and *.tsv.
A line whose figures are not measurements (a target, a setting) says so with
an HTML comment, <!-- fixed figures -->, anywhere on the line.

A verdict on a measurement ("held closely", "more than halves", "noisy",
"1.9× faster", "within noise", "within Amdahl's bound"…) is checked as a
figure is: it stands only inside a quote, whose text is its cell's, so that
the table says it; typed by hand it is a fault, unless its line carries the
same comment because it judges no measurement.  Standard library only.
"""
import glob
import os
import re
import sys

CITATION = re.compile(r'\[([^\]]*)\]\(([^)\s]+)\s+"([^"]+)"\)')
FIXE = "<!-- fixed figures -->"
NOMBRE = r"[−-]?\d+(?:[.,]\d+)?"
UNITE = r"(?:%|\s?ms\b|\s?µs\b|\s?ns\b|\s?×|x\b|\s?pts?\b|\s?points\b|\s?s\b|\s?min\b|\s?minutes\b|\s?seconds\b)"
# A range of measured figures, or one with decimals, or a percentage: what a
# page must not type by hand.  A 95% interval or a ±1-point precision is the
# method's, not a measurement.
A_LA_MAIN = re.compile(
    rf"(?<![\w.±])(?:{NOMBRE}\s*(?:–|-|to|…)\s*{NOMBRE}{UNITE}"
    rf"|\d+[.,]\d+{UNITE}"
    rf"|(?<!±)(?!95%)\d+(?:[.,]\d+)?%)")

# Words that judge a measured figure: a page may only quote them.
VERDICT = re.compile(
    r"\b(?:held (?:closely|well|roughly)|more than (?:halve[sd]?|double[sd]?|half|twice)"
    r"|halve[sd]|doubled?s?\b|(?:is|was|were|are|marked|ran|looks?) noisy|noisy (?:run|hour|machine)"
    r"|\d(?:[.,]\d+)?\s?× (?:faster|slower)|(?:faster|slower) than"
    r"|(?:was|were|lay|stayed) within (?:the )?noise|step \d+ (?:is|lies|stays) within (?:the )?noise"
    r"|within (?:Amdahl's|the) bound|Amdahl's law allow\w*|beats? (?:its|the) (?:own )?(?:Amdahl )?bound"
    r"|everything runs under)", re.I)


def nettoyer(cellule):
    return re.sub(r"[`*]", "", cellule).strip()


def lire_tables(chemin):
    """Every table of a file as (headers, {row: cells}), in file order."""
    with open(chemin, encoding="utf-8") as f:
        lignes = f.read().splitlines()
    if chemin.endswith(".tsv"):
        champs = [ligne.split("\t") for ligne in lignes if ligne]
        return [(champs[0], {c[0]: c for c in champs[1:]})] if champs else []
    tables, bloc = [], []
    for ligne in lignes + [""]:
        if ligne.startswith("|"):
            bloc.append([nettoyer(c) for c in ligne.strip().strip("|").split("|")])
            continue
        if len(bloc) >= 2 and set("".join(bloc[1])) <= set("-: "):
            tables.append((bloc[0], {r[0]: r for r in bloc[2:]}))
        bloc = []
    return tables


def cellule(tables, cle):
    """The text of the cell that a quote's key names, or raises ValueError
    when no table, or several that differ, have that row and column."""
    if " / " not in cle:
        raise ValueError(f'the key "{cle}" is not "row / column"')
    rangee, colonne = (x.strip() for x in cle.rsplit(" / ", 1))
    trouvees = []
    for entetes, rangees in tables:
        colonnes = [i for i, e in enumerate(entetes) if e.lower().startswith(colonne.lower())]
        if rangee in rangees and len(colonnes) == 1 and colonnes[0] < len(rangees[rangee]):
            trouvees.append(rangees[rangee][colonnes[0]])
    if not trouvees:
        raise ValueError(f'no table has a row "{rangee}" with one column "{colonne}"')
    # Two tables that say the same of a row (a summary beside the full
    # table) are one quote.
    if len(set(trouvees)) > 1:
        raise ValueError(f'several tables have a row "{rangee}" and a column "{colonne}"')
    return trouvees[0]


def pages(racine):
    return [os.path.join(racine, "README.md")] + sorted(glob.glob(os.path.join(racine, "docs", "*.md")))


def parcourir(racine, ecrire=False):
    """The faults of every page, as 'page:line: what'; rewrites the quotes
    from their cells first when ecrire is set."""
    figures = os.path.realpath(os.path.join(racine, "docs", "figures"))
    cache, fautes = {}, []
    for page in pages(racine):
        nom = os.path.relpath(page, racine)
        with open(page, encoding="utf-8") as f:
            lignes = f.read().split("\n")
        dans_code = False
        for n, ligne in enumerate(lignes):
            if ligne.lstrip().startswith("```"):
                dans_code = not dans_code
                continue
            if dans_code:
                continue

            def citer(m, n=n):
                texte, cible, cle = m.groups()
                fichier = os.path.realpath(os.path.join(os.path.dirname(page), cible.split("#")[0]))
                if os.path.dirname(fichier) != figures:
                    return m.group(0)
                try:
                    if fichier not in cache:
                        cache[fichier] = lire_tables(fichier)
                    attendu = cellule(cache[fichier], cle)
                except (OSError, ValueError) as e:
                    fautes.append(f"{nom}:{n + 1}: the quote [{texte}] of {cible}: {e}")
                    return m.group(0)
                if ecrire:
                    return f'[{attendu}]({cible} "{cle}")'
                if texte != attendu:
                    fautes.append(f"{nom}:{n + 1}: quotes [{texte}] where {cible} says "
                                  f'"{attendu}" ({cle})')
                return m.group(0)

            lignes[n] = CITATION.sub(citer, ligne)
            if FIXE in ligne:
                continue
            prose = re.sub(r"`[^`]*`", "", CITATION.sub("", lignes[n]))
            prose = re.sub(r"\]\([^)]*\)", "]", prose)
            for m in A_LA_MAIN.finditer(prose):
                fautes.append(f"{nom}:{n + 1}: a measured figure typed by hand: \"{m.group(0).strip()}\"; "
                              "quote it from docs/figures/, or mark the line <!-- fixed figures --> "
                              "if it is no measurement")
            for m in VERDICT.finditer(prose):
                fautes.append(f"{nom}:{n + 1}: a verdict typed by hand: \"{m.group(0).strip()}\"; "
                              "quote the cell that says it, or mark the line <!-- fixed figures --> "
                              "if it judges no measurement")
        if ecrire:
            with open(page, "w", encoding="utf-8") as f:
                f.write("\n".join(lignes))
    return fautes


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("verifier", "ecrire"):
        print(__doc__, file=sys.stderr)
        return 2
    racine = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ecrire = sys.argv[1] == "ecrire"
    fautes = parcourir(racine, ecrire)
    if ecrire:
        fautes = parcourir(racine)
    for faute in fautes:
        print(faute)
    if fautes:
        print(f"pages: {len(fautes)} figures or verdicts do not quote the committed run", file=sys.stderr)
        return 1
    print("pages: every measured figure quotes the committed run")
    return 0


if __name__ == "__main__":
    sys.exit(main())
