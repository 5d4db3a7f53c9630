"""The generated pages' templates (mesures/gabarits/, Jinja2) and the one
table writer they write their tables with.

A page's template holds its sentences; the script that measured passes it
plain values, its figures already formatted where their digits are a
judgement.  Needs Jinja2 (Debian: python3-jinja2).
"""
import os

import jinja2

GABARITS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gabarits")

ALIGNEMENTS = {"l": "---", "r": "---:", "c": ":---:"}


def tableau(en_tete, lignes, alignements, aligner=False):
    """A Markdown table, its lines joined by newlines, no newline after the
    last.  `alignements` has one letter a column: l, r or c.  A cell is
    written with one space each side of it, the empty string included;
    None leaves the cell blank, `| |`.  A "|" in a cell is escaped.  With
    `aligner`, each column is padded to its widest cell, for a reader of
    the raw text (a terminal).  Raises ValueError for a row not as long as
    the header, or a cell on more than one line."""
    if len(alignements) != len(en_tete):
        raise ValueError(f"{len(alignements)} alignments for {len(en_tete)} columns")

    def textes(cellules):
        if len(cellules) != len(en_tete):
            raise ValueError(f"a row of {len(cellules)} cells under {len(en_tete)} columns: "
                             f"{cellules!r}")
        resultat = []
        for c in cellules:
            c = "" if c is None else str(c)
            if "\n" in c:
                raise ValueError(f"a cell on more than one line: {c!r}")
            resultat.append(c.replace("|", chr(92) + "|"))
        return resultat

    rangs = [textes(en_tete)] + [textes(c) for c in lignes]
    premiers = [[c is None for c in en_tete]] + [[c is None for c in l] for l in lignes]
    largeurs = [max(3, *(len(r[k]) for r in rangs)) if aligner else 0
                for k in range(len(en_tete))]

    def ligne(rang, vides):
        cellules = []
        for texte, vide, largeur, a in zip(rang, vides, largeurs, alignements):
            if vide and not aligner:
                cellules.append(" ")
                continue
            texte = texte.rjust(largeur) if a == "r" else texte.ljust(largeur)
            cellules.append(f" {texte} ")
        return "|" + "|".join(cellules) + "|"

    def trait(a, largeur):
        # The column's width in dashes, its colons kept: ":---:" stays centred.
        return ALIGNEMENTS[a].replace("---", "-" * max(3, largeur + 5 - len(ALIGNEMENTS[a])))

    separateur = "|" + "|".join(trait(a, l) if aligner else ALIGNEMENTS[a]
                                for a, l in zip(alignements, largeurs)) + "|"
    return "\n".join([ligne(rangs[0], premiers[0]), separateur] +
                     [ligne(r, v) for r, v in zip(rangs[1:], premiers[1:])])


def une_ligne(texte):
    """The text's lines joined by single spaces, and a newline: a template
    wraps a paragraph that the page writes on one line."""
    return " ".join(l.strip() for l in texte.splitlines() if l.strip()) + "\n"


_environnement = None


def environnement():
    """The one Environment of every page: templates from GABARITS, a value
    they name and are not given raises jinja2.UndefinedError, block tags
    take their own line's newline and indentation, and a template's last
    newline is kept.  `tableau` is a global, `une_ligne` a filter."""
    global _environnement
    if _environnement is None:
        _environnement = jinja2.Environment(
            loader=jinja2.FileSystemLoader(GABARITS), undefined=jinja2.StrictUndefined,
            trim_blocks=True, lstrip_blocks=True, keep_trailing_newline=True,
            autoescape=False, extensions=["jinja2.ext.do"])
        _environnement.globals["tableau"] = tableau
        _environnement.filters["une_ligne"] = une_ligne
    return _environnement


def gabarit(nom):
    """The template mesures/gabarits/NOM."""
    return environnement().get_template(nom)


def rendre(nom, contexte):
    """The page that template NOM writes from the values of `contexte`."""
    return gabarit(nom).render(contexte)
