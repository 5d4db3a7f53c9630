"""The charts the measures draw, as SVG files that need nothing to render:
a strip chart of every run with the noise's witnesses, the shares each
tool gives beside two witnesses of the truth with their intervals, and
the walk-through's steps.
Standard library only.
"""
import math
import random
import statistics


def bande(par_nom, temoins, chemin):
    """A strip chart: every run's CPU time against the median of its
    program's quiet runs, one column per program in the order of
    `par_nom` ({name: [(set aside, CPU seconds)]}), the witnesses'
    columns (`temoins`) shaded; runs set aside in red."""
    noms = list(par_nom)
    ecarts_ = {}
    for nom, runs in par_nom.items():
        calmes = [c for e, c in runs if not e] or [c for _, c in runs]
        m = statistics.median(calmes)
        ecarts_[nom] = [(e, 100 * (c / m - 1)) for e, c in runs]
    valeurs = [v for liste in ecarts_.values() for _, v in liste]
    bas, haut = min(-5.0, min(valeurs)), max(5.0, max(valeurs))
    # A margin, so that the extreme runs are drawn whole, inside the frame.
    marge = 0.04 * (haut - bas)
    bas, haut = bas - marge, haut + marge
    l, h, g, d, hb, bb = 960, 480, 60, 20, 40, 150
    largeur = (l - g - d) / len(noms)

    def Y(v):
        return hb + (haut - v) / (haut - bas) * (h - hb - bb)

    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{l}" height="{h}" '
           'font-family="Helvetica, Arial, sans-serif" font-size="12">',
           f'<rect width="{l}" height="{h}" fill="white"/>',
           f'<text x="{l / 2:.0f}" y="22" text-anchor="middle" font-size="15">Every run\'s CPU '
           'time, quiet or set aside, against the median of its program\'s quiet '
           'runs</text>']
    pas = 5 if haut - bas <= 40 else 10
    v = pas * math.ceil(bas / pas)
    while v <= haut:
        svg.append(f'<line x1="{g}" y1="{Y(v):.1f}" x2="{l - d}" y2="{Y(v):.1f}" '
                   f'stroke="{"#888" if v == 0 else "#e4e4e4"}"/>')
        svg.append(f'<text x="{g - 6}" y="{Y(v) + 4:.1f}" text-anchor="end">{v:+d}%</text>')
        v += pas
    hasard = random.Random(5)
    for i, nom in enumerate(noms):
        x0 = g + largeur * (i + 0.5)
        if nom in temoins:
            svg.append(f'<rect x="{g + largeur * i:.1f}" y="{hb}" width="{largeur:.1f}" '
                       f'height="{h - hb - bb}" fill="#f3f0e0"/>')
        for episode, v in sorted(ecarts_[nom]):
            x = x0 + hasard.uniform(-0.3, 0.3) * largeur
            couleur = "#d62728" if episode else "#1f77b4"
            svg.append(f'<circle cx="{x:.1f}" cy="{Y(v):.1f}" r="2.6" fill="{couleur}" '
                       'fill-opacity="0.6"/>')
        svg.append(f'<text x="{x0:.1f}" y="{h - bb + 12}" text-anchor="end" '
                   f'transform="rotate(-50 {x0:.1f} {h - bb + 12})">{nom}</text>')
    svg.append(f'<text x="16" y="{(h - bb + hb) / 2:.0f}" text-anchor="middle" '
               f'transform="rotate(-90 16 {(h - bb + hb) / 2:.0f})">CPU time over the median</text>')
    svg.append(f'<circle cx="{l - 300}" cy="{h - 14}" r="4" fill="#1f77b4"/>'
               f'<text x="{l - 292}" y="{h - 10}">quiet run</text>'
               f'<circle cx="{l - 210}" cy="{h - 14}" r="4" fill="#d62728"/>'
               f'<text x="{l - 202}" y="{h - 10}">run set aside (in a spell)</text>')
    svg.append("</svg>")
    with open(chemin, "w") as f:
        f.write("\n".join(svg) + "\n")


# Each tool's mark in the shares' chart, in the order of its legend.
COULEURS_OUTILS = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#a6761d"]
FORMES_OUTILS = ["circle", "square", "diamond", "triangle", "cross", "star"]


def marque(forme, x, y, couleur):
    """A tool's mark: its shape centred on (x, y), in its colour."""
    if forme == "circle":
        return f'<circle cx="{x:.1f}" cy="{y:.1f}" r="4.5" fill="{couleur}"/>'
    if forme == "square":
        return f'<rect x="{x - 4:.1f}" y="{y - 4:.1f}" width="8" height="8" fill="{couleur}"/>'
    if forme == "diamond":
        return (f'<polygon points="{x:.1f},{y - 5.5:.1f} {x + 5.5:.1f},{y:.1f} {x:.1f},'
                f'{y + 5.5:.1f} {x - 5.5:.1f},{y:.1f}" fill="{couleur}"/>')
    if forme == "triangle":
        return (f'<polygon points="{x:.1f},{y - 5.5:.1f} {x + 5.5:.1f},{y + 4.5:.1f} '
                f'{x - 5.5:.1f},{y + 4.5:.1f}" fill="{couleur}"/>')
    if forme == "cross":
        return (f'<path d="M{x - 4.5:.1f},{y - 4.5:.1f}L{x + 4.5:.1f},{y + 4.5:.1f}M{x - 4.5:.1f},'
                f'{y + 4.5:.1f}L{x + 4.5:.1f},{y - 4.5:.1f}" stroke="{couleur}" '
                'stroke-width="2.2"/>')
    return (f'<path d="M{x - 5.5:.1f},{y:.1f}L{x + 5.5:.1f},{y:.1f}M{x:.1f},{y - 5.5:.1f}'
            f'L{x:.1f},{y + 5.5:.1f}M{x - 4:.1f},{y - 4:.1f}L{x + 4:.1f},{y + 4:.1f}'
            f'M{x - 4:.1f},{y + 4:.1f}L{x + 4:.1f},{y - 4:.1f}" stroke="{couleur}" '
            'stroke-width="1.8"/>')


def parts(verite, intervalles, horloge, intervalles_horloge, estim, noms, outils, chemin):
    """One row per hot spot, named, by true share: the two witnesses' shares
    as bars with their 95% intervals, and each tool's share as a mark on the
    same axis, so that a mark outside the bars is a tool that is wrong.
    Shares are fractions, the tools' estimates {row: {tool: percent or
    None}}; `noms` names each row, `outils` lists (tool, title) in the
    legend's order."""
    couleurs, formes = COULEURS_OUTILS, FORMES_OUTILS
    ordre = sorted(verite, key=lambda p: -verite[p])
    rangee, g, d, hb = 46, 190, 30, 70
    l = 1000
    h = hb + rangee * len(ordre) + 150
    valeurs = [v for e in estim.values() for v in e.values() if v is not None]
    valeurs += [100 * i[1] for i in intervalles.values()]
    valeurs += [100 * i[1] for i in intervalles_horloge.values()]
    maximum = max(10.0, max(valeurs)) * 1.04
    minimum = min([0.0] + [100 * i[0] for i in intervalles.values()])
    pas = next(p for p in (5, 10, 20, 25) if (maximum - minimum) / p <= 12)
    minimum = pas * math.floor(minimum / pas)

    def X(v):
        return g + (min(v, maximum) - minimum) / (maximum - minimum) * (l - g - d)

    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{l}" height="{h}" '
           'font-family="Helvetica, Arial, sans-serif" font-size="13">',
           f'<rect width="{l}" height="{h}" fill="white"/>',
           f'<text x="{l / 2:.0f}" y="24" text-anchor="middle" font-size="16">'
           "Each hot spot's true share, and what each tool says it is</text>",
           f'<text x="{l / 2:.0f}" y="44" text-anchor="middle" fill="#555">bars: the two '
           'witnesses of the true share, with their 95% intervals; marks: the tools</text>']
    bas = hb + rangee * len(ordre)
    v = minimum
    while v <= maximum + 1e-9:
        svg.append(f'<line x1="{X(v):.1f}" y1="{hb}" x2="{X(v):.1f}" y2="{bas}" '
                   f'stroke="{"#999" if v == 0 else "#e4e4e4"}"/>')
        svg.append(f'<text x="{X(v):.1f}" y="{bas + 16}" text-anchor="middle">{v:g}%</text>')
        v += pas
    svg.append(f'<text x="{(g + l - d) / 2:.0f}" y="{bas + 36}" text-anchor="middle">'
               "share of the run's time</text>")
    for k, p in enumerate(ordre):
        y0 = hb + rangee * k
        if k % 2:
            svg.append(f'<rect x="0" y="{y0}" width="{l}" height="{rangee}" fill="#f6f6f6" '
                       'fill-opacity="0.7"/>')
        svg.append(f'<text x="{g - 10}" y="{y0 + rangee / 2 + 4:.1f}" text-anchor="end" '
                   f'font-family="monospace">{noms[p]}</text>')
        for decalage, valeur, intervalle, couleur in (
                (10, verite[p], intervalles[p], "#222"),
                (19, horloge[p], intervalles_horloge[p], "#888")):
            y = y0 + decalage
            svg.append(f'<rect x="{X(100 * intervalle[0]):.1f}" y="{y - 3}" '
                       f'width="{max(1.5, X(100 * intervalle[1]) - X(100 * intervalle[0])):.1f}" '
                       f'height="6" fill="{couleur}" fill-opacity="0.35"/>')
            svg.append(f'<line x1="{X(100 * valeur):.1f}" y1="{y - 5}" x2="{X(100 * valeur):.1f}" '
                       f'y2="{y + 5}" stroke="{couleur}" stroke-width="2.5"/>')
        for j, (cle, _) in enumerate(outils):
            e = estim[p][cle]
            if e is not None:
                svg.append(marque(formes[j], X(e), y0 + 30 + (j % 2) * 8, couleurs[j]))
    svg += legende_parts(g, bas + 62, outils)
    svg.append("</svg>")
    with open(chemin, "w") as f:
        f.write("\n".join(svg) + "\n")


def legende_parts(g, y, outils):
    """The shares' chart's legend, from height `y` down, from `g` rightwards:
    the two witnesses, then each tool's mark, two a line."""
    svg = [f'<rect x="{g}" y="{y - 8}" width="26" height="6" fill="#222" fill-opacity="0.35"/>'
           f'<line x1="{g + 13}" y1="{y - 10}" x2="{g + 13}" y2="{y}" stroke="#222" '
           'stroke-width="2.5"/>',
           f'<text x="{g + 34}" y="{y}">one out: time saved by removing the hot spot</text>']
    svg.append(f'<rect x="{g + 400}" y="{y - 8}" width="26" height="6" fill="#888" '
               f'fill-opacity="0.35"/><line x1="{g + 413}" y1="{y - 10}" x2="{g + 413}" '
               f'y2="{y}" stroke="#888" stroke-width="2.5"/>')
    svg.append(f'<text x="{g + 434}" y="{y}">in-run clock: the phase\'s share</text>')
    for j, (_, titre) in enumerate(outils):
        x = g + (j % 2) * 400
        yy = y + 24 + 22 * (j // 2)
        svg.append(marque(FORMES_OUTILS[j], x + 13, yy - 4, COULEURS_OUTILS[j]))
        svg.append(f'<text x="{x + 34}" y="{yy}">{titre}</text>')
    return svg


def graduations_log(bas, haut):
    """1-2-5 marks from the largest at or below `bas` to the smallest at or
    above `haut`, so that nothing drawn between them is cut off.
    REQUIRES: 0 < bas <= haut."""
    e = math.floor(math.log10(bas))
    candidats = [m * 10.0 ** k for k in range(e, math.ceil(math.log10(haut)) + 1) for m in (1, 2, 5)]
    debut = max(i for i, v in enumerate(candidats) if v <= bas * (1 + 1e-9))
    fin = min(i for i, v in enumerate(candidats) if v >= haut * (1 - 1e-9))
    return candidats[debut:fin + 1]


# The steps' chart: the height of a row, of the titles above them and of the
# axes below; the left and right edges of its three panels.
LIGNE, HAUT_TITRE, BAS_AXE = 26, 78, 58
TEMPS, NOTES, FAUTES = (300, 700), (712, 892), (908, 1088)
LARGEUR_ETAPES = 1110
DETOUR = "#e6550d"
PLANCHER = "#2ca02c"


def etapes(rangees, plancher, legende, titre, chemin):
    """One row per step: on the left its number and what it replaced; in the
    middle its median CPU time with its 95% interval, on a log axis, the
    floor as a dashed line, and what the step did against the step before;
    on the right its page faults, as bars from zero on their own axis.
    Each row: {"etiquette": (number, name), "cpu", "intervalle", "couleur",
    "creux" (the median drawn hollow), "note", "fautes" (or None),
    "detour": (median, interval) or None}; `plancher` has "cpu" and
    "intervalle"; `legende` is [(colour, text)] of the rows' colours."""
    x0, x1 = TEMPS
    f0, f1 = FAUTES
    hauteur = HAUT_TITRE + LIGNE * len(rangees) + BAS_AXE
    valeurs = [v for r in rangees for v in r["intervalle"]] + list(plancher["intervalle"])
    valeurs += [v for r in rangees if r["detour"] for v in r["detour"][1]]
    marques = graduations_log(1000 * min(valeurs), 1000 * max(valeurs))
    lb, lh = math.log10(marques[0]), math.log10(marques[-1])

    def X(secondes):
        return x0 + (math.log10(1000 * secondes) - lb) / (lh - lb) * (x1 - x0)

    max_fautes = max([r["fautes"] or 0 for r in rangees] + [1])
    pas = 10 ** math.floor(math.log10(max_fautes))
    pas = pas * (2 if max_fautes / pas > 5 else 1)
    sommet = pas * math.ceil(max_fautes / pas)

    def XF(n):
        return f0 + n / sommet * (f1 - f0)

    y_bas = HAUT_TITRE + LIGNE * len(rangees)
    svg = entete_etapes(hauteur, titre, legende)
    # Alternate rows shaded, so that a row reads across the three panels.
    for i in range(0, len(rangees), 2):
        svg.append(f'<rect x="6" y="{HAUT_TITRE + LIGNE * i}" width="{LARGEUR_ETAPES - 12}" '
                   f'height="{LIGNE}" fill="#f3f3f3"/>')
    svg += axes_etapes(marques, X, range(0, int(sommet) + 1, int(pas)), XF, y_bas)
    bas_p, haut_p = plancher["intervalle"]
    svg.append(f'<rect x="{X(bas_p):.1f}" y="{HAUT_TITRE}" width="{max(1.0, X(haut_p) - X(bas_p)):.1f}" '
               f'height="{LIGNE * len(rangees)}" fill="{PLANCHER}" fill-opacity="0.15"/>')
    svg.append(f'<line x1="{X(plancher["cpu"]):.1f}" y1="{HAUT_TITRE}" x2="{X(plancher["cpu"]):.1f}" '
               f'y2="{y_bas}" stroke="{PLANCHER}" stroke-width="1.5" stroke-dasharray="6,4"/>')
    for i, r in enumerate(rangees):
        svg += rangee_etape(r, HAUT_TITRE + LIGNE * i + LIGNE / 2, X, XF)
    for x in (x0, f0):
        svg.append(f'<line x1="{x}" y1="{HAUT_TITRE}" x2="{x}" y2="{y_bas}" stroke="#555"/>')
    svg.append("</svg>")
    with open(chemin, "w") as f:
        f.write("\n".join(svg) + "\n")


def entete_etapes(hauteur, titre, legende):
    """The steps' chart's opening: its frame, title, panel titles and
    legend."""
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{LARGEUR_ETAPES}" height="{hauteur}" '
           'font-family="Helvetica, Arial, sans-serif" font-size="12">',
           f'<rect width="{LARGEUR_ETAPES}" height="{hauteur}" fill="white"/>',
           f'<text x="{LARGEUR_ETAPES / 2:.0f}" y="24" text-anchor="middle" font-size="16">{titre}</text>']
    for (a, b), texte in ((TEMPS, "CPU time of one run (log scale)"),
                          (NOTES, "against the step before"), (FAUTES, "page faults of one run")):
        svg.append(f'<text x="{(a + b) / 2:.0f}" y="{HAUT_TITRE - 12}" text-anchor="middle" '
                   f'font-weight="bold">{texte}</text>')
    x = 60
    for couleur, texte in legende + [(None, "after as many steps in gprof's order")]:
        if couleur:
            svg.append(f'<circle cx="{x}" cy="44" r="5" fill="{couleur}"/>')
        else:
            svg.append(f'<polygon points="{x},38 {x + 6},44 {x},50 {x - 6},44" fill="none" '
                       f'stroke="{DETOUR}" stroke-width="1.5"/>')
        svg.append(f'<text x="{x + 10}" y="48">{texte}</text>')
        x += 30 + 6.6 * len(texte)
    svg.append(f'<line x1="{x - 8:.0f}" y1="44" x2="{x + 14:.0f}" y2="44" stroke="{PLANCHER}" '
               'stroke-width="1.5" stroke-dasharray="6,4"/>')
    svg.append(f'<text x="{x + 20:.0f}" y="48">the floor, its interval shaded</text>')
    return svg


def axes_etapes(marques, X, graduations, XF, y_bas):
    """The steps' chart's two axes: the time's log marks, the faults'
    graduations, each with its grid line and its caption."""
    (x0, x1), (f0, f1) = TEMPS, FAUTES
    svg = []
    for m in marques:
        svg.append(f'<line x1="{X(m / 1000):.1f}" y1="{HAUT_TITRE}" x2="{X(m / 1000):.1f}" '
                   f'y2="{y_bas}" stroke="#d8d8d8"/>')
        svg.append(f'<text x="{X(m / 1000):.1f}" y="{y_bas + 16}" text-anchor="middle">{m:g}</text>')
    svg.append(f'<text x="{(x0 + x1) / 2:.0f}" y="{y_bas + 36}" text-anchor="middle">'
               'ms, user + system: median and 95% interval of its runs</text>')
    for n in graduations:
        svg.append(f'<line x1="{XF(n):.1f}" y1="{HAUT_TITRE}" x2="{XF(n):.1f}" y2="{y_bas}" '
                   'stroke="#d8d8d8"/>')
        svg.append(f'<text x="{XF(n):.1f}" y="{y_bas + 16}" text-anchor="middle">{n}</text>')
    svg.append(f'<text x="{(f0 + f1) / 2:.0f}" y="{y_bas + 36}" text-anchor="middle">'
               'minor faults, counted by perf</text>')
    return svg


def rangee_etape(r, y, X, XF):
    """One step's row of the chart, centred on `y`."""
    couleur, f0 = r["couleur"], FAUTES[0]
    svg = [f'<text x="34" y="{y + 4:.1f}" text-anchor="end">{r["etiquette"][0]}</text>',
           f'<text x="44" y="{y + 4:.1f}">{r["etiquette"][1]}</text>']
    if r["detour"]:
        d, (db, dh) = r["detour"]
        svg.append(f'<line x1="{X(db):.1f}" y1="{y:.1f}" x2="{X(dh):.1f}" y2="{y:.1f}" '
                   f'stroke="{DETOUR}" stroke-width="1.5"/>')
        svg.append(f'<polygon points="{X(d):.1f},{y - 6:.1f} {X(d) + 6:.1f},{y:.1f} {X(d):.1f},'
                   f'{y + 6:.1f} {X(d) - 6:.1f},{y:.1f}" fill="none" stroke="{DETOUR}" '
                   'stroke-width="1.5"/>')
    bas, haut = r["intervalle"]
    svg.append(f'<line x1="{X(bas):.1f}" y1="{y:.1f}" x2="{X(haut):.1f}" y2="{y:.1f}" '
               f'stroke="{couleur}" stroke-width="2"/>')
    for v in (bas, haut):
        svg.append(f'<line x1="{X(v):.1f}" y1="{y - 6:.1f}" x2="{X(v):.1f}" y2="{y + 6:.1f}" '
                   f'stroke="{couleur}" stroke-width="2"/>')
    svg.append(f'<circle cx="{X(r["cpu"]):.1f}" cy="{y:.1f}" r="4.5" '
               f'fill="{"none" if r["creux"] else couleur}" stroke="{couleur}" stroke-width="2"/>')
    svg.append(f'<text x="{NOTES[0]}" y="{y + 4:.1f}" fill="{couleur}">{r["note"]}</text>')
    if r["fautes"] is not None:
        svg.append(f'<rect x="{f0}" y="{y - 7:.1f}" width="{max(1.0, XF(r["fautes"]) - f0):.1f}" '
                   f'height="14" fill="#8c8c8c"/>')
        dedans = XF(r["fautes"]) - f0 > 40
        svg.append(f'<text x="{XF(r["fautes"]) + (-4 if dedans else 4):.1f}" y="{y + 4:.1f}" '
                   f'text-anchor="{"end" if dedans else "start"}" '
                   f'fill="{"white" if dedans else "#333"}">{r["fautes"]}</text>')
    return svg


# comparer's chart: its size, the left panel's columns of runs and the
# right panel's columns of ratios.
L_COMPARAISON, H_COMPARAISON, HAUT_C, BAS_C = 1000, 520, 64, 96
RUNS_C, RAPPORTS_C = (70, 600), (690, 980)
CALME, ECARTE = "#1f77b4", "#d62728"


def comparaison(runs, rapports, temoins, chemin):
    """comparer's chart.  Left, every run's CPU time on one log axis, one
    column per command and witness in the order of `runs` ({label: [(set
    aside, CPU seconds)]}), the witnesses' columns (`temoins`) shaded, runs
    set aside in red, each column's median of quiet runs a line.  Right,
    each command's CPU time over A's within every quiet round ({label:
    (ratios, median, (low, high), level)}), with its interval shaded and
    1 as a line."""
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{L_COMPARAISON}" '
           f'height="{H_COMPARAISON}" font-family="Helvetica, Arial, sans-serif" font-size="12">',
           f'<rect width="{L_COMPARAISON}" height="{H_COMPARAISON}" fill="white"/>',
           f'<text x="{L_COMPARAISON / 2:.0f}" y="24" text-anchor="middle" font-size="15">'
           "CPU time of every run, and each command over A within each quiet round</text>"]
    hasard = random.Random(5)
    svg += panneau_runs(runs, temoins, hasard)
    svg += panneau_rapports(rapports, hasard)
    svg.append(f'<circle cx="{RUNS_C[0] + 6}" cy="{H_COMPARAISON - 14}" r="4" fill="{CALME}"/>'
               f'<text x="{RUNS_C[0] + 14}" y="{H_COMPARAISON - 10}">quiet run</text>'
               f'<circle cx="{RUNS_C[0] + 96}" cy="{H_COMPARAISON - 14}" r="4" fill="{ECARTE}"/>'
               f'<text x="{RUNS_C[0] + 104}" y="{H_COMPARAISON - 10}">run set aside (its '
               'witness ran slow: a noisy spell)</text>')
    svg.append("</svg>")
    with open(chemin, "w") as f:
        f.write("\n".join(svg) + "\n")


def axe_y(bas, haut, x0, x1, Y, texte, log):
    """The horizontal grid lines and their labels, at most one a 18 pixels."""
    marques = graduations_log(bas, haut) if log else graduations_lineaires(bas, haut)
    svg = []
    dernier = None
    for m in marques:
        y = Y(m)
        svg.append(f'<line x1="{x0}" y1="{y:.1f}" x2="{x1}" y2="{y:.1f}" '
                   f'stroke="{"#888" if (not log and m == 1) else "#e4e4e4"}"/>')
        if dernier is None or abs(dernier - y) >= 18:
            svg.append(f'<text x="{x0 - 6}" y="{y + 4:.1f}" text-anchor="end">{texte(m)}</text>')
            dernier = y
    return svg


def graduations_lineaires(bas, haut):
    """Round marks from at or below `bas` to at or above `haut`, four to ten."""
    pas = 10 ** math.floor(math.log10((haut - bas) / 4)) if haut > bas else 0.01
    while (haut - bas) / pas > 10:
        pas *= 2
    debut = math.floor(bas / pas)
    return [k * pas for k in range(debut, math.ceil(haut / pas) + 1)]


def colonnes(noms, x0, x1):
    largeur = (x1 - x0) / max(1, len(noms))
    return largeur, [x0 + largeur * (i + 0.5) for i in range(len(noms))]


def panneau_runs(runs, temoins, hasard):
    valeurs = [1000 * c for liste in runs.values() for _, c in liste]
    marques = graduations_log(min(valeurs), max(valeurs))
    lb, lh = math.log10(marques[0]), math.log10(marques[-1])

    def Y(ms):
        return HAUT_C + (lh - math.log10(ms)) / (lh - lb) * (H_COMPARAISON - HAUT_C - BAS_C)
    largeur, milieux = colonnes(list(runs), *RUNS_C)
    svg = axe_y(marques[0], marques[-1], RUNS_C[0], RUNS_C[1], Y, lambda m: f"{m:g}", True)
    svg.append(f'<text x="16" y="{(H_COMPARAISON - BAS_C + HAUT_C) / 2:.0f}" '
               'text-anchor="middle" transform="rotate(-90 16 '
               f'{(H_COMPARAISON - BAS_C + HAUT_C) / 2:.0f})">CPU time of one run, ms '
               '(log scale)</text>')
    for (nom, liste), x0 in zip(runs.items(), milieux):
        if nom in temoins:
            svg.append(f'<rect x="{x0 - largeur / 2:.1f}" y="{HAUT_C}" width="{largeur:.1f}" '
                       f'height="{H_COMPARAISON - HAUT_C - BAS_C}" fill="#f3f0e0"/>')
        calmes = [c for e, c in liste if not e]
        if calmes:
            y = Y(1000 * statistics.median(calmes))
            svg.append(f'<line x1="{x0 - 0.4 * largeur:.1f}" y1="{y:.1f}" '
                       f'x2="{x0 + 0.4 * largeur:.1f}" y2="{y:.1f}" stroke="#333" '
                       'stroke-width="1.5"/>')
        for ecarte, c in sorted(liste):
            svg.append(f'<circle cx="{x0 + hasard.uniform(-0.3, 0.3) * largeur:.1f}" '
                       f'cy="{Y(1000 * c):.1f}" r="2.6" fill="{ECARTE if ecarte else CALME}" '
                       'fill-opacity="0.6"/>')
        svg += etiquette(nom, x0, largeur)
    return svg


def etiquette(nom, x0, largeur):
    """A column's label under it, on two lines where it is too long for one."""
    place = max(6, int(largeur / 6.5))
    lignes = [nom[:place], nom[place:2 * place]] if len(nom) > place else [nom]
    y = H_COMPARAISON - BAS_C + 16
    return [f'<text x="{x0:.1f}" y="{y + 14 * i}" text-anchor="middle">{texte}</text>'
            for i, texte in enumerate(l for l in lignes if l)] + \
        [f'<title>{nom}</title>']


def panneau_rapports(rapports, hasard):
    valeurs = [v for r, m, (b, h), _ in rapports.values() for v in [*r, b, h, 1.0]]
    bas, haut = min(valeurs), max(valeurs)
    marge = 0.08 * (haut - bas or 0.02)
    bas, haut = bas - marge, haut + marge

    def Y(v):
        return HAUT_C + (haut - v) / (haut - bas) * (H_COMPARAISON - HAUT_C - BAS_C)
    largeur, milieux = colonnes(list(rapports), *RAPPORTS_C)
    svg = axe_y(bas, haut, RAPPORTS_C[0], RAPPORTS_C[1], Y, lambda m: f"{m:.3g}×", False)
    for (nom, (liste, mediane, (b, h), niveau)), x0 in zip(rapports.items(), milieux):
        svg.append(f'<rect x="{x0 - 0.4 * largeur:.1f}" y="{Y(h):.1f}" width="{0.8 * largeur:.1f}" '
                   f'height="{max(1.0, Y(b) - Y(h)):.1f}" fill="#ff7f0e" fill-opacity="0.25"/>')
        svg.append(f'<line x1="{x0 - 0.4 * largeur:.1f}" y1="{Y(mediane):.1f}" '
                   f'x2="{x0 + 0.4 * largeur:.1f}" y2="{Y(mediane):.1f}" stroke="#ff7f0e" '
                   'stroke-width="2"/>')
        for v in liste:
            svg.append(f'<circle cx="{x0 + hasard.uniform(-0.3, 0.3) * largeur:.1f}" '
                       f'cy="{Y(v):.1f}" r="2.6" fill="{CALME}" fill-opacity="0.6"/>')
        svg.append(f'<text x="{x0:.1f}" y="{H_COMPARAISON - BAS_C + 16}" text-anchor="middle">'
                   f'{nom}</text>')
        svg.append(f'<text x="{x0:.1f}" y="{H_COMPARAISON - BAS_C + 30}" text-anchor="middle">'
                   f'{mediane:.3f}× ({b:.3f}–{h:.3f}, {100 * niveau:.3g}%)</text>')
    return svg
