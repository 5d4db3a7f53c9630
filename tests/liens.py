#!/usr/bin/env python3
"""Checks that every relative link and image of README.md and docs/*.md
points at a file or directory that exists, and that an anchor into a page
(page.md#name, or #name within the page) names one of its headings, as
GitHub spells them, or an explicit id.

    liens.py SOURCE_DIR

Prints one line per broken link, "page:line: target", and exits 1 if any."""

import pathlib
import re
import sys

# [text](target "title"), ![alt](target), [name]: target, src="..." / href="..."
LIEN = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HTML = re.compile(r"\b(?:src|href)\s*=\s*\"([^\"]+)\"")
CODE_EN_LIGNE = re.compile(r"(`+).*?\1")


def cibles(texte):
    """(line number, target) of every link outside code."""
    dans_bloc = False
    for numero, ligne in enumerate(texte.splitlines(), 1):
        if re.match(r"^\s{0,3}(```|~~~)", ligne):
            dans_bloc = not dans_bloc
            continue
        if dans_bloc:
            continue
        ligne = CODE_EN_LIGNE.sub("", ligne)
        for motif in (LIEN, REFERENCE, HTML):
            for m in motif.finditer(ligne):
                yield numero, m.group(1)


def ancres(texte):
    """The anchors of a Markdown page: each heading's GitHub slug (lower
    case, punctuation dropped, spaces to hyphens, repeats numbered) and every
    id="..." it sets."""
    vues, resultat, dans_bloc = {}, set(), False
    for ligne in texte.splitlines():
        if re.match(r"^\s{0,3}(```|~~~)", ligne):
            dans_bloc = not dans_bloc
            continue
        if dans_bloc:
            continue
        resultat.update(re.findall(r"\bid=\"([^\"]+)\"", ligne))
        titre = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", ligne)
        if titre:
            slug = re.sub(r"[^\w\- ]", "", titre.group(1).lower()).replace(" ", "-")
            n = vues.get(slug, 0)
            vues[slug] = n + 1
            resultat.add(slug if n == 0 else f"{slug}-{n}")
    return resultat


def main():
    racine = pathlib.Path(sys.argv[1])
    pages = [racine / "README.md"] + sorted((racine / "docs").glob("*.md"))
    casses = 0
    for page in pages:
        for numero, cible in cibles(page.read_text(encoding="utf-8")):
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", cible):
                continue  # a URL
            chemin, _, ancre = cible.partition("#")
            chemin = chemin.split("?", 1)[0]
            fichier = page.parent / chemin if chemin else page
            if not fichier.exists():
                print(f"{page.relative_to(racine)}:{numero}: {cible} does not exist")
                casses += 1
            elif ancre and fichier.suffix == ".md" and ancre not in ancres(
                    fichier.read_text(encoding="utf-8")):
                print(f"{page.relative_to(racine)}:{numero}: {cible}: no heading or id "
                      f"#{ancre} in {chemin or 'this page'}")
                casses += 1
    print(f"{len(pages)} pages checked, {casses} broken links")
    return 1 if casses else 0


if __name__ == "__main__":
    sys.exit(main())
