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
same comment because it judges no measurement.

So is a ranking or a comparison of measured figures ("comes closest", "the
largest share", "puts the pair scan first", "the order is", "more than 12",
"far ahead") and a count of tests typed by hand ("119 tests"): each figure
may be quoted right and the ranking still be wrong, so a ranking too stands
only inside a quote, or the sentence says what each figure is without
ranking them.  A superlative counts where it ranks a measure (a share, an
error, a gain…), so that "the first time" or "the best period" pass.

Which clock a tool times in ("times your fix in CPU time", "report wall
time") quotes the tool's own words: a link to a file of the project outside
docs/ whose title is a string that file holds, the link's text within it:

    times your fix in [CPU time](../mesures/essai.sh "essai: 3. CPU time")

The checks of typed text read a paragraph whole, so that a phrase broken
over two lines is still seen; the comment exempts a phrase that touches
its line.  Standard library only.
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

# What a superlative must rank to be a claim on a measurement.
MESURE = (r"(?:shares?|errors?|gains?|times?|costs?|differences?|samples|instructions|misses"
          r"|savings?|ratios?|intervals?|spreads?|speed-?ups?|faults|figures?|bounds?)")
SUPERLATIF = r"(?:largest|smallest|lowest|highest|biggest|greatest|best|worst|fastest|slowest)"
# What a quote leaves in the prose once taken out: "more than" before a
# quoted figure still compares by hand.
CITE = "⟦⟧"
RANG = re.compile(
    r"\b(?:closest|furthest|farthest)\b"
    rf"|\b{SUPERLATIF}\s+(?:[\w'-]+\s+){{0,2}}?{MESURE}\b"
    rf"|\b(?:is|are|was|were|comes?|came|ran|runs?|stays?|stayed) (?:by far )?the {SUPERLATIF}\b"
    r"(?!\s+(?!of\b)[a-z])"
    # "puts the pair scan first", not "the first table" nor "before the first".
    r"|\b(?:comes?|came|goes|go|went|ranks?|ranked|puts?|places?|placed|lists?|listed|stands?|stood)\b"
    r"(?:\s+(?!first\b|last\b)[^\s.;:,]+){0,4}?\s+(?:(?<!the )(?:first|last)\b(?!\s+[a-z])|ahead\b|on top\b)"
    r"|\bthe (?:most|least|fewest) (?:[\w-]+\s+)?(?:samples|instructions|time|misses|faults)\b"
    r"|(?<!how )\b(?:far|well) (?:ahead|behind|below|above)\b"
    r"|\bthe (?:true |same |reverse )?order (?:is|was|that of|of (?:the|their|its|\w+'s)\b)"
    rf"|\b(?:more|fewer|less) than (?:[−-]?\d|{CITE}|any other|every other)", re.I)

# A count of the suite's tests, or of those skipped: a run's figure too.
COMPTE = re.compile(r"(?<![\w/.(−-])\d+ (?:unit |CTest )?(?:tests|skipped)\b|\b\d+ of them\b", re.I)

# Which clock a tool times in, said by hand.
HORLOGE = re.compile(
    r"\b(?:times?|timed|timing|reports?|reported|measures?|measured)\b(?:\s+[^\s.;:]+){0,5}?"
    r"\s+in\s+\[?(?:wall|CPU)\s+time\b|\breports?\s+\[?(?:wall|CPU)\s+time\b", re.I)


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


# Where a paragraph ends and another begins, for the checks of typed text:
# a table row, a heading, a list item, a quoted block or an indented one.
BLOC = re.compile(r"^\s*(?:\||#|[-*+] |\d+\. |>|<)|^ {4}")

FAUTES_TAPEES = [
    (A_LA_MAIN, "a measured figure typed by hand", "quote it from docs/figures/", "it is no measurement"),
    (VERDICT, "a verdict typed by hand", "quote the cell that says it", "it judges no measurement"),
    (RANG, "a ranking typed by hand", "quote the cell that ranks them, or say each figure without "
     "ranking them", "it ranks no measurement"),
    (COMPTE, "a count of tests typed by hand", "quote it from the run that counted them", "it counts no run"),
    (HORLOGE, "a tool's clock typed by hand", "quote the words in which the tool says it "
     '([text](../path "its words"))', "it names no tool's clock"),
]


def fautes_tapees(nom, paragraphe):
    """The faults of text typed by hand in a paragraph, given as (line
    number, prose, exempt): a match is exempt when a line it spans is."""
    texte, debuts = "", []
    for _, prose, _ in paragraphe:
        debuts.append(len(texte))
        texte += prose + " "
    resultat = []
    for motif, quoi, remede, exemption in FAUTES_TAPEES:
        for m in motif.finditer(texte):
            touchees = [i for i, d in enumerate(debuts) if d < m.end() and m.start() < d + len(paragraphe[i][1]) + 1]
            if any(paragraphe[i][2] for i in touchees):
                continue
            vu = " ".join(m.group(0).replace(CITE, "[quote]").split())
            resultat.append(f"{nom}:{paragraphe[touchees[0]][0]}: {quoi}: \"{vu}\"; "
                            f"{remede}, or mark the line {FIXE} if {exemption}")
    return resultat


def ses_mots(fichier, texte, cle):
    """Why a quote of a tool's own words does not stand, or None."""
    with open(fichier, encoding="utf-8") as f:
        contenu = f.read()
    if cle not in contenu:
        return f'it does not hold "{cle}"'
    if texte.replace("_", " ").lower() not in cle.replace("_", " ").lower():
        return f'"{cle}" does not say "{texte}"'
    return None


def parcourir(racine, ecrire=False):
    """The faults of every page, as 'page:line: what'; rewrites the quotes
    from their cells first when ecrire is set."""
    figures = os.path.realpath(os.path.join(racine, "docs", "figures"))
    racine_reelle = os.path.realpath(racine)
    docs = os.path.join(racine_reelle, "docs")
    cache, fautes = {}, []
    for page in pages(racine):
        nom = os.path.relpath(page, racine)
        with open(page, encoding="utf-8") as f:
            lignes = f.read().split("\n")
        dans_code = False
        paragraphe = []
        for n, ligne in enumerate(lignes):
            if not ligne.strip() or ligne.lstrip().startswith("```") or dans_code or BLOC.match(ligne):
                fautes += fautes_tapees(nom, paragraphe)
                paragraphe = []
            if ligne.lstrip().startswith("```"):
                dans_code = not dans_code
                continue
            if dans_code:
                continue

            def citer(m, n=n):
                texte, cible, cle = m.groups()
                fichier = os.path.realpath(os.path.join(os.path.dirname(page), cible.split("#")[0]))
                if os.path.dirname(fichier) != figures:
                    if fichier.startswith(racine_reelle + os.sep) and not fichier.startswith(docs + os.sep):
                        try:
                            faute = ses_mots(fichier, texte, cle)
                        except (OSError, UnicodeDecodeError) as e:
                            faute = str(e)
                        if faute:
                            fautes.append(f"{nom}:{n + 1}: the quote [{texte}] of {cible}: {faute}")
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
            prose = re.sub(r"`[^`]*`", "", CITATION.sub(CITE, lignes[n]))
            prose = re.sub(r"\]\([^)]*\)", "]", prose)
            paragraphe.append((n + 1, prose, FIXE in ligne))
        fautes += fautes_tapees(nom, paragraphe)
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
        print(f"pages: {len(fautes)} figures, verdicts or rankings do not quote the committed run",
              file=sys.stderr)
        return 1
    print("pages: every measured figure quotes the committed run")
    return 0


if __name__ == "__main__":
    sys.exit(main())
