"""Readers of the profilers' outputs: gprof (flat profile, call graph, line
profile), perf script, callgrind (callgrind_annotate's table and the
callgrind.out file), gcov and cachegrind; and the build's tab-separated lists.

Each takes the tool's text and returns plain dicts and lists; none runs a
tool.  Function names come back as nom_court gives them, so that every tool
names a function alike.  Shared by the walk-through (parcours.py), the truth
table (verite.py) and the exercises' check (essai.sh, through
parts_gprof.py).  Standard library only.
"""
import os
import re


def lignes_tsv(chemin):
    """The rows of a tab-separated list of the build's, its heading left
    out: [[field]]."""
    with open(chemin) as f:
        return [ligne.rstrip("\n").split("\t") for ligne in list(f)[1:]]


# ---------------------------------------------------------------- names


def nom_court(nom):
    """The function's name without parameters, recursion mark or anonymous
    namespace, as noms.h's nom_court gives it."""
    nom = re.sub(r"'\d+$", "", nom.strip())
    if nom.endswith(")"):
        profondeur = 0
        for i in range(len(nom) - 1, -1, -1):
            profondeur += {")": 1, "(": -1}.get(nom[i], 0)
            if profondeur == 0:
                if not nom[:i].endswith("operator"):
                    nom = nom[:i]
                break
    # A template's spelled-out return type, as std::to_chars's helpers carry.
    nom = re.sub(r"^.*>::type ", "", nom)
    return nom.replace("(anonymous namespace)::", "")


# ---------------------------------------------------------------- gprof

# The calls column is "N", or "N+M" for a recursive function's outside and
# recursive calls; a function gprof saw no call of has none.
GPROF_PLAT = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+([\d.]+)\s+(?:\d+(?:\+\d+)?\s+[\d.]+\s+[\d.]+\s+)?(\S.*)$")
GPROF_PRIMAIRE = re.compile(r"^\[\d+\]\s+([\d.]+)\s+[\d.]+\s+[\d.]+\s+(?:[\d+]+\s+)?(\S.*?)\s+\[\d+\]$")
GPROF_LIGNE = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+([\d.]+)\s+(?:\d+(?:\+\d+)?\s+[\d.]+\s+[\d.]+\s+)?"
                         r"(.+?) \(([^:()]+):(\d+) @ [0-9a-f]+\)$")
# A member of a cycle of calls carries the cycle's number after its name.
GPROF_CYCLE = re.compile(r"\s+<cycle \d+>$")


def lire_gprof_plat(texte):
    """Self seconds per function, from gprof's flat profile (-b -p)."""
    secondes = {}
    for ligne in texte.splitlines():
        m = GPROF_PLAT.match(ligne)
        if m:
            nom = nom_court(m.group(2))
            secondes[nom] = secondes.get(nom, 0.0) + float(m.group(1))
    return secondes


def lire_gprof_graphe(texte):
    """Percent of the sampled time in each function and its callees, from
    the primary lines of gprof's call graph (-b -q, or -b alone)."""
    parts = {}
    for ligne in texte.splitlines():
        m = GPROF_PRIMAIRE.match(ligne)
        if m:
            parts[nom_court(GPROF_CYCLE.sub("", m.group(2)))] = float(m.group(1))
    return parts


def lire_gprof_lignes(texte):
    """Self seconds per (source file, line), from gprof's line-level flat
    profile (-b -l -p)."""
    secondes = {}
    for ligne in texte.splitlines():
        m = GPROF_LIGNE.match(ligne)
        if m:
            cle = (os.path.basename(m.group(3)), int(m.group(4)))
            secondes[cle] = secondes.get(cle, 0.0) + float(m.group(1))
    return secondes


# ---------------------------------------------------------------- perf

PERF_TRAME = re.compile(r"^\s+([0-9a-f]+)\s+(.*?)(?:\+0x([0-9a-f]+))?\s+\((.*)\)\s*$")
PERF_ECHANTILLON = re.compile(r"^\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$")


def lire_perf_script(texte):
    """The samples of `perf script -F ip,sym,symoff,dso` with call chains:
    a list of stacks, innermost frame first, each frame (function, address,
    object: "inlined" for a frame the compiler folded into the next)."""
    echantillons, pile = [], None
    for ligne in texte.splitlines():
        if not ligne.strip():
            if pile:
                echantillons.append(pile)
            pile = None
            continue
        m = PERF_TRAME.match(ligne)
        if m:
            if pile is None:
                pile = []
            pile.append((nom_court(m.group(2)), int(m.group(1), 16), os.path.basename(m.group(4))))
        elif pile:
            echantillons.append(pile)
            pile = None
    if pile:
        echantillons.append(pile)
    return echantillons


def parts_perf(echantillons):
    """Self and children percent per function: of the samples, those whose
    innermost frame is in it, and those with it anywhere on the stack (once
    per sample, however deep the recursion)."""
    propre, enfants = {}, {}
    for pile in echantillons:
        propre[pile[0][0]] = propre.get(pile[0][0], 0) + 1
        for nom in {f[0] for f in pile}:
            enfants[nom] = enfants.get(nom, 0) + 1
    total = len(echantillons) or 1
    return ({n: 100.0 * c / total for n, c in propre.items()},
            {n: 100.0 * c / total for n, c in enfants.items()})


def lire_perf_par_fonction(texte):
    """Samples per (object's file name, function), from `perf script -F
    ip,sym,dso` without call chains: one sample a line."""
    par_fonction = {}
    for ligne in texte.splitlines():
        m = PERF_ECHANTILLON.match(ligne)
        if m:
            cle = (os.path.basename(m.group(2)), nom_court(m.group(1)))
            par_fonction[cle] = par_fonction.get(cle, 0) + 1
    return par_fonction


def compter_noyau(texte):
    """(samples in the kernel, all samples) of `perf script -F ip,dso`
    without call chains: one sample a line."""
    noyau = tous = 0
    for ligne in texte.splitlines():
        if ligne.strip():
            tous += 1
            noyau += "[kernel" in ligne
    return noyau, tous


# ---------------------------------------------------------------- callgrind

LIGNE_CALLGRIND = re.compile(r"^\s*([\d,]+) \([\s\d.]+%\)\s+(.*?)(?: \[(.*)\])?\s*$")


def nom_callgrind(texte):
    """callgrind_annotate writes file:function; the file has no colon."""
    return nom_court(texte.split(":", 1)[1] if ":" in texte else texte)


def lignes_callgrind(texte):
    """The rows of callgrind_annotate's table, as (instructions, the
    file:function field, the object or None), and the program's total."""
    lignes, total = [], 0
    for ligne in texte.splitlines():
        m = LIGNE_CALLGRIND.match(ligne)
        if not m:
            continue
        n = int(m.group(1).replace(",", ""))
        if m.group(2).strip() == "PROGRAM TOTALS":
            total = n
        else:
            lignes.append((n, m.group(2), m.group(3)))
    return lignes, total


def lire_callgrind_annote(texte):
    """Instructions per function and the program's total, from
    callgrind_annotate's output (inclusive when run with --inclusive=yes).
    Recursive cycles ('2 marks) are left out."""
    couts = {}
    lignes, total = lignes_callgrind(texte)
    for n, champ, _ in lignes:
        if re.search(r"'\d+$", champ):
            continue
        nom = nom_callgrind(champ)
        couts[nom] = max(couts.get(nom, 0), n)
    return couts, total


def lire_callgrind_lignes(texte):
    """Own instructions per (source file, line) from a callgrind.out file;
    the cost a call line carries is the callee's and is left out.  Positions
    and compressed names are read as callgrind_annotate reads them."""
    noms = {"fl": {}, "fn": {}, "ob": {}}
    espace = {"fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl", "jfi": "fl",
              "fn": "fn", "cfn": "fn", "jfn": "fn", "ob": "ob", "cob": "ob"}

    def nommer(sorte, valeur):
        m = re.match(r"\((\d+)\)(?: (.*))?$", valeur)
        if not m:
            return valeur
        if m.group(2) is not None:
            noms[sorte][m.group(1)] = m.group(2)
        return noms[sorte].get(m.group(1), "")

    fichier, numero, appel, couts = "", 0, False, {}
    for ligne in texte.splitlines():
        cle = re.match(r"^([a-z]+)=(.*)$", ligne)
        if cle:
            if cle.group(1) in espace:
                nom = nommer(espace[cle.group(1)], cle.group(2))
                if cle.group(1) in ("fl", "fi", "fe"):
                    fichier = os.path.basename(nom)
            elif cle.group(1) == "calls":
                appel = True
            continue
        m = re.match(r"^([+-]\d+|\*|\d+)\s+(\d+)", ligne)
        if not m:
            continue
        position = m.group(1)
        if position == "*":
            pass
        elif position[0] in "+-":
            numero += int(position)
        else:
            numero = int(position)
        if appel:
            appel = False
            continue
        couts[(fichier, numero)] = couts.get((fichier, numero), 0) + int(m.group(2))
    return couts


# ---------------------------------------------------------------- gcov

GCOV_LIGNE = re.compile(r"^\s*([\d]+|#####|=====|-)\*?:\s*(\d+):(.*)$")


def lire_gcov(texte):
    """Execution count per (source file, line) of gcov's text output
    (gcov -t); lines without code are left out, lines never run count 0."""
    comptes, fichier = {}, ""
    for ligne in texte.splitlines():
        m = GCOV_LIGNE.match(ligne)
        if not m:
            continue
        if m.group(2) == "0":
            s = re.match(r"Source:(.*)", m.group(3))
            if s:
                fichier = os.path.basename(s.group(1))
            continue
        if m.group(1) == "-":
            continue
        n = 0 if m.group(1) in ("#####", "=====") else int(m.group(1))
        comptes[(fichier, int(m.group(2)))] = n
    return comptes


# ---------------------------------------------------------------- cachegrind

def lire_cachegrind(texte):
    """Event counts per function, summed over its lines, from a
    cachegrind.out file: {function: {event: count}}."""
    evenements, par_fonction, courante = [], {}, None
    for ligne in texte.splitlines():
        if ligne.startswith("events:"):
            evenements = ligne.split()[1:]
        elif ligne.startswith("fn="):
            courante = nom_court(ligne[3:])
            par_fonction.setdefault(courante, {e: 0 for e in evenements})
        elif courante is not None and re.match(r"^\d+ ", ligne):
            for e, v in zip(evenements, ligne.split()[1:]):
                par_fonction[courante][e] += int(v)
    return par_fonction
