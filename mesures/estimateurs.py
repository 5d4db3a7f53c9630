"""The estimators and their intervals: what a set of timed runs says, and
how sure it is.

The machine is shared: in a noisy spell a run that scans memory can move by
a quarter while a loop that works in registers stays put.  So every figure
here is a median (a spell stretches some runs, not the middle one) with a
distribution-free interval where the values are independent (the sign
test's, at the level it really holds), or a percentile bootstrap that draws
whole rounds where they are not; and the layout test with its power.  The
runs come from coureur.py, their number from plan.py.  Shared by the
walk-through (parcours.py) and the truth table (verite.py).  Standard
library only.
"""
import functools
import math
import random
import statistics

# Two-sided 95%.
Z_95 = 1.959964
# A median needs pi/2 times the runs of a mean for the same precision when
# the runs are normal; the planning below counts on that.
EFFICACITE_MEDIANE = math.pi / 2


def ecart_robuste(valeurs):
    """The spread of the values as a standard deviation, from their median
    absolute deviation: a noisy spell's few long runs barely move it."""
    if len(valeurs) < 2:
        return 0.0
    m = statistics.median(valeurs)
    return 1.4826 * statistics.median(abs(v - m) for v in valeurs)


def intervalle(valeurs, statistique=statistics.median, niveau=0.95, tirages=2000, graine=1):
    """Percentile bootstrap interval of `statistique` over the values:
    (low, high).  A single value is its own interval."""
    if len(valeurs) < 2:
        return (valeurs[0], valeurs[0]) if valeurs else (float("nan"), float("nan"))
    hasard = random.Random(graine)
    n = len(valeurs)
    tires = sorted(statistique(hasard.choices(valeurs, k=n)) for _ in range(tirages))
    queue = (1 - niveau) / 2
    return tires[int(queue * tirages)], tires[min(tirages - 1, int((1 - queue) * tirages))]


def intervalle_mediane(valeurs, niveau=0.95):
    """Distribution-free interval of the median of independent draws of one
    law, from the sign test: the order statistics x_(r) and x_(n+1-r), r
    the largest rank whose binomial tail stays within (1 - niveau) / 2,
    moved towards x_(r+1) and x_(n-r) by Hettmansperger and Sheather's
    interpolation, so that it holds the median `niveau` of the time, give
    or take half a point (simulated: 94.8 to 95.8% at 95%, six to 24
    draws, normal, heavy-tailed and skewed laws), rather than the 96 to
    99% that the ranks alone give.  With too few
    draws for `niveau` (five or fewer at 95%), the whole range, which holds
    it niveau_mediane(n) of the time.  A percentile bootstrap of a median,
    below twenty draws, holds it less often than it says.
    REQUIRES: valeurs."""
    v = sorted(valeurs)
    n = len(v)
    r, cumul = rang_mediane(n, niveau)
    atteint = 1 - 2 * cumul
    if atteint <= niveau or r >= n - r:
        return v[r - 1], v[n - r]
    # The interpolation holds the median within about half a point of what
    # it aims at, either way: it aims half a point above what it promises.
    vise = min(atteint, niveau + 0.005)
    suivant = atteint - 2 * math.comb(n, r) / 2 ** n
    part = (atteint - vise) / (atteint - suivant)
    poids = (n - r) * part / (r + (n - 2 * r) * part)
    return ((1 - poids) * v[r - 1] + poids * v[r],
            (1 - poids) * v[n - r] + poids * v[n - r - 1])


@functools.cache
def rang_mediane(n, niveau=0.95):
    """(r, P(B <= r - 1)) for the sign test's interval x_(r) .. x_(n+1-r)
    of n values: r the largest rank whose tail probability, B the draws
    below the median, Binomial(n, 1/2), stays within (1 - niveau) / 2."""
    queue, r = (1 - niveau) / 2, 1
    cumul, poids = 1 / 2 ** n, n
    while r < n // 2 and cumul + poids / 2 ** n <= queue:
        cumul += poids / 2 ** n
        poids = poids * (n - r) // (r + 1)
        r += 1
    return r, cumul


def niveau_mediane(n, niveau=0.95):
    """How often intervalle_mediane(values, niveau) over n values holds the
    median: `niveau` from six values on at 95%, less below (five values:
    0.9375)."""
    return min(niveau, 1 - 2 * rang_mediane(n, niveau)[1])


def dans_le_bruit(bornes):
    """Whether a ratio's interval holds 1: no change can be told."""
    return bornes[0] <= 1.0 <= bornes[1]


def decimales_lisibles(valeurs, seuil, chiffres):
    """The fewest decimals, `chiffres` at least, at which every value other
    than `seuil` reads other than `seuil`: printed, a bound beyond a
    verdict's threshold stays beyond it, since rounding keeps the order."""
    while chiffres < 17 and any(v != seuil and float(f"{v:.{chiffres}f}") ==
                                float(f"{seuil:.{chiffres}f}") for v in valeurs):
        chiffres += 1
    return chiffres


# The verdicts on a ratio of two programs' figures, and the level an
# interval must hold for any verdict but INDECIS.
PLUS, MOINS, BRUIT, INDECIS = "more", "less", "within noise", "cannot tell"
NIVEAU_DU_VERDICT = 0.95
# The fewest rounds whose sign-test interval holds the median that often.
TOURS_95 = next(n for n in range(1, 100) if niveau_mediane(n) >= NIVEAU_DU_VERDICT)


def verdict_rapport(bornes, niveau):
    """The one verdict every tool gives a ratio's interval `bornes` that
    holds it `niveau` of the time: INDECIS below NIVEAU_DU_VERDICT (too few
    rounds), BRUIT when it holds 1, else PLUS (above 1) or MOINS."""
    if niveau < NIVEAU_DU_VERDICT:
        return INDECIS
    if dans_le_bruit(bornes):
        return BRUIT
    return PLUS if bornes[0] > 1 else MOINS


def intervalle_difference(a, b, niveau=0.95, tirages=2000, graine=1):
    """Bootstrap interval of median(a) - median(b), a and b resampled apart
    (runs of two programs, not paired)."""
    hasard = random.Random(graine)
    tires = sorted(statistics.median(hasard.choices(a, k=len(a))) -
                   statistics.median(hasard.choices(b, k=len(b))) for _ in range(tirages))
    queue = (1 - niveau) / 2
    return tires[int(queue * tirages)], tires[min(tirages - 1, int((1 - queue) * tirages))]


def runs_par_tour(runs):
    """The runs that say their round, by round: {round: [run]}."""
    par_tour = {}
    for r in runs:
        if "tour" in r:
            par_tour.setdefault(r["tour"], []).append(r)
    return par_tour


def intervalle_tire(series, statistique, tirages=2000, graine=1):
    """95% bootstrap interval of statistique(series), each key's runs
    resampled apart from the others' (runs of different programs are not
    paired) but once for every figure the statistic draws from them.  A
    key whose runs come from several layouts (their "executable") is
    resampled in two stages, its layouts and then each drawn layout's runs,
    so that the interval holds what the layouts drawn could have been.  A
    statistic that gives a tuple gets an interval for each of its figures,
    all from the same draws."""
    hasard = random.Random(graine)
    groupes = {}
    for c, v in series.items():
        par_executable = {}
        for r in v:
            par_executable.setdefault(r.get("executable"), []).append(r)
        groupes[c] = list(par_executable.values())

    def tirer(gs):
        if len(gs) == 1:
            return hasard.choices(gs[0], k=len(gs[0]))
        return [r for g in hasard.choices(gs, k=len(gs)) for r in hasard.choices(g, k=len(g))]
    return percentiles_95([statistique({c: tirer(gs) for c, gs in groupes.items()})
                           for _ in range(tirages)])


def intervalle_par_tours(series, statistique, tirages=2000, graine=1, niveau=0.95):
    """Percentile bootstrap interval, at `niveau`, of statistique(series) for shares paired by
    round: the rounds in which the programs other than banque_aligne ran
    are drawn with replacement, and every key keeps its runs of the rounds
    drawn, so that a one-out run is drawn with the base runs of its round,
    and the shares of one draw lean on the same ones, as the figures do.
    The layouts come with the rounds, one a round, and rounds of the same
    layouts are drawn as a group.  A key that a draw
    leaves with no run has its own rounds drawn instead.  A statistic that
    gives a tuple gets an interval for each of its figures, all from the
    same draws.  Runs that say no round fall back on intervalle_tire."""
    if any("tour" not in r for v in series.values() for r in v):
        return intervalle_tire(series, statistique, tirages, graine)
    hasard = random.Random(graine)
    par_tour = {c: runs_par_tour(v) for c, v in series.items()}
    autres = [c for c in series if c != "aligne"] or list(series)
    tours = sorted({t for c in autres for t in par_tour[c]})
    # Rounds that ran the same layouts share their luck: such a group is
    # one draw, and its rounds are drawn again within it.  The layouts turn
    # together, so one program's layout names its round's group.
    groupes = {}
    for t in tours:
        c = next((c for c in sorted(series) if par_tour[c].get(t)), None)
        executable = par_tour[c][t][0].get("executable") if c else None
        groupes.setdefault((c, executable) if executable else t, []).append(t)
    groupes = list(groupes.values())

    def tirer():
        tires = [t for g in hasard.choices(groupes, k=len(groupes))
                 for t in hasard.choices(g, k=len(g))]
        tirage = {}
        for c in series:
            tirage[c] = [r for t in tires for r in par_tour[c].get(t, [])]
            if not tirage[c]:
                propres = list(par_tour[c])
                tirage[c] = [r for t in hasard.choices(propres, k=len(propres))
                             for r in par_tour[c][t]]
        return tirage
    return percentiles_95([statistique(tirer()) for _ in range(tirages)], niveau)


def percentiles_95(tires, niveau=0.95):
    """The (1 - niveau) / 2 and (1 + niveau) / 2 percentiles of the draws,
    2.5th and 97.5th by default; of each figure of them, as a list, where
    each draw is a tuple."""
    if isinstance(tires[0], tuple):
        return [percentiles_95(list(t), niveau) for t in zip(*tires)]
    tires = sorted(tires)
    queue = (1 - niveau) / 2
    return tires[int(queue * len(tires))], tires[min(len(tires), math.ceil((1 - queue) * len(tires))) - 1]


# The layout effect the layout test is asked to see: two speeds this far
# apart, half the builds at each (a hot spot slow in some layouts).
EFFET_DETECTABLE = 0.02


def effet_disposition(par_build, permutations=2000, graine=3, simulations=200):
    """Whether the builds' times differ more than their runs do.
    `par_build` is {build: [(round, CPU seconds)]}.  Each run is taken on
    a log scale against the median of its round's builds, so that the
    machine's drift from round to round stays out; rounds of a single
    build, and builds of a single run, say nothing and are left out.
    Returns a dict: "p", a permutation test's p-value for the one-way
    F statistic, the runs permuted within their rounds only; "ecart" and
    "intervalle", the builds' own spread beyond their runs' (the standard
    deviation of the layout level, method of moments) with its 95%
    interval, the spreads whose simulated experiments hold the estimate
    seen in their middle 95%; "puissance", the share of simulated
    experiments of the same design, with the runs' own noise, in which
    the test sees two speeds EFFET_DETECTABLE apart; "etendue", "bruit",
    "medianes" (the builds'), as fractions of their rounds' medians.  Costs
    about (permutations + simulations * 200) F statistics.  None with
    fewer than two builds left."""
    tours, builds = plan_des_builds(par_build)
    if len(builds) < 2:
        return None
    hasard = random.Random(graine)
    gs = groupes_par_build(tours, builds)
    p = p_valeur_permutee(tours, builds, permutations, hasard)
    ecart = ecart_des_builds(gs)
    # Simulated experiments of the same design: the runs' own deviations
    # from their build's mean drawn again, plus an effect per build.
    moyennes = {b: statistics.fmean(g) for b, g in zip(builds, gs)}
    residus = [v - moyennes[b] for bs, vs in tours for b, v in zip(bs, vs)]

    def simuler(effets):
        return [(bs, [hasard.choice(residus) + effets[b] for b in bs]) for bs, _ in tours]
    intervalle_ = intervalle_des_builds(ecart, residus, builds, simuler, simulations, hasard)
    # The power: half the builds EFFET_DETECTABLE slower.
    vus = 0
    for _ in range(simulations):
        lents = set(hasard.sample(builds, len(builds) // 2))
        vus += p_valeur_permutee(simuler({b: math.log1p(EFFET_DETECTABLE) if b in lents else 0.0
                                          for b in builds}), builds, 199, hasard) < 0.05
    medianes = [math.exp(statistics.median(g)) for g in gs]
    bruit = statistics.median(ecart_robuste(g) for g in gs)
    return {"p": p, "ecart": ecart, "intervalle": intervalle_, "puissance": vus / simulations,
            "etendue": max(medianes) - min(medianes), "bruit": bruit, "medianes": medianes}


def plan_des_builds(par_build):
    """The design of effet_disposition: ([(builds of a round, their log
    values less the round's median)], the builds kept, sorted)."""
    par_tour = {}
    for b, runs in par_build.items():
        for t, x in runs:
            par_tour.setdefault(t, []).append((b, math.log(x)))
    centres = {t: statistics.median(v for _, v in runs) for t, runs in par_tour.items()
               if len(runs) >= 2}
    comptes = {}
    for t in centres:
        for b, _ in par_tour[t]:
            comptes[b] = comptes.get(b, 0) + 1
    garder = {b for b, n in comptes.items() if n >= 2}
    tours = [([b for b, _ in par_tour[t] if b in garder],
              [v - centres[t] for b, v in par_tour[t] if b in garder]) for t in sorted(centres)]
    tours = [(bs, vs) for bs, vs in tours if len(bs) >= 2]
    return tours, sorted({b for bs, _ in tours for b in bs})


def groupes_par_build(tours, builds):
    g = {b: [] for b in builds}
    for bs, vs in tours:
        for b, v in zip(bs, vs):
            g[b].append(v)
    return [v for v in g.values() if v]


def carres_moyens(gs):
    """The one-way analysis of variance's mean squares, between the groups
    and within them."""
    total = sum(len(g) for g in gs)
    moyenne = statistics.fmean(x for g in gs for x in g)
    entre = sum(len(g) * (statistics.fmean(g) - moyenne) ** 2 for g in gs) / (len(gs) - 1)
    dedans = sum((x - statistics.fmean(g)) ** 2 for g in gs for x in g) / (total - len(gs))
    return entre, dedans


def f_statistique(gs):
    entre, dedans = carres_moyens(gs)
    return entre / dedans if dedans > 0 else float("inf")


def ecart_des_builds(gs):
    """The groups' own spread beyond their members' (method of moments)."""
    total = sum(len(g) for g in gs)
    if len(gs) < 2 or total <= len(gs):
        return 0.0
    entre, dedans = carres_moyens(gs)
    n0 = (total - sum(len(g) ** 2 for g in gs) / total) / (len(gs) - 1)
    return math.sqrt(max(0.0, (entre - dedans) / n0))


def p_valeur_permutee(tours, builds, fois, hasard):
    """The F statistic's p-value, the values permuted within their rounds."""
    observe = f_statistique(groupes_par_build(tours, builds))
    plus = 0
    for _ in range(fois):
        melanges = []
        for bs, vs in tours:
            vs = list(vs)
            hasard.shuffle(vs)
            melanges.append((bs, vs))
        plus += f_statistique(groupes_par_build(melanges, builds)) >= observe
    return (plus + 1) / (fois + 1)


def intervalle_des_builds(ecart, residus, builds, simuler, simulations, hasard):
    """The spreads under which the estimate seen falls in the middle 95% of
    the simulated estimates (a bootstrap that draws rounds again repeats
    runs within a build, shrinks their spread and lends it to the
    layouts)."""
    haut_grille = max(4 * ecart, 3 * statistics.pstdev(residus), 1e-4)
    dedans = []
    for k in range(41):
        sigma = haut_grille * k / 40
        estimes = sorted(ecart_des_builds(groupes_par_build(
            simuler({b: hasard.gauss(0, sigma) for b in builds}), builds))
            for _ in range(simulations))
        if estimes[int(0.025 * simulations)] <= ecart <= estimes[int(0.975 * simulations) - 1]:
            dedans.append(sigma)
    return (min(dedans), max(dedans)) if dedans else (ecart, ecart)


def verdict_disposition(effet):
    """What the layout test lets the page say: a verdict of no effect only
    where the test had the power to see one."""
    if effet["p"] < 0.05:
        return "yes"
    if effet["puissance"] >= 0.8:
        return "not beyond the noise"
    return "cannot tell: too few runs"


def rapports_par_tour(a, b, cle="cpu"):
    """a's figure over b's in each round where both ran: runs are dicts
    that say their round ("tour"); a round where b's figure is 0 is left
    out."""
    de_b = {y["tour"]: y[cle] for y in b}
    return [x[cle] / de_b[x["tour"]] for x in a if de_b.get(x["tour"], 0) > 0]


def rapport_median(a, b, cle="cpu"):
    """(median, interval, level) of a's figure over b's within each round
    where both ran.  The rounds are independent, so the interval is the
    sign test's: at 95%, or over too few rounds for that, the whole range
    of the ratios, at the level it holds.  REQUIRES: a round where both
    ran."""
    rapports = rapports_par_tour(a, b, cle)
    return statistics.median(rapports), intervalle_mediane(rapports), niveau_mediane(len(rapports))
