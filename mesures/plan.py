"""How many rounds a precision needs, planned from a pilot before the rounds
run, over the two levels that a run's time varies on here: the layout the
program happens to have, and the run itself.

A round adds a new pair of layouts (the program's and its base's) until the
layouts run out; after that it only repeats a pair, which narrows that
pair's own figure and leaves the layouts' luck as it was.  So the layouts'
variance sets a floor that no number of rounds takes a median's interval
below, and the plan says when a precision lies under it.  The pilot
measures both levels: it meets some pairs twice, and the spread within a
pair is the runs' own.  Standard library only.
"""
import math
import statistics

import estimateurs

# The share of experiments in which a plan is to reach its precision.
# Simulated (tests/test_comparer_statistiques.py), comparer then reaches
# +-1% in 97% of the comparisons whose budget holds it.
CONFIANCE_PLAN = 0.9
# The rounds of a pilot, that every round after it is planned from: a few
# of every program, enough to see their spread roughly, never to judge.
TOURS_PILOTE = 5


def variance_dans_une_paire(par_cle):
    """The runs' own variance within a pair of layouts, relative to each
    key's median and pooled over the keys: `par_cle` is {key: {pair:
    [values]}}; pairs met once say nothing of it.  None when no pair was
    met twice."""
    somme, degres = 0.0, 0
    for par_paire in par_cle.values():
        tous = [x for v in par_paire.values() for x in v]
        if not tous:
            continue
        m = statistics.median(tous)
        for v in par_paire.values():
            if len(v) >= 2 and m != 0:
                moyenne = statistics.fmean(v)
                somme += sum(((x - moyenne) / m) ** 2 for x in v)
                degres += len(v) - 1
    return somme / degres if degres else None


def tours_deux_niveaux(pilote, variance_dispositions, demi_largeur, dispositions,
                       minimum=estimateurs.TOURS_95, confiance=CONFIANCE_PLAN):
    """The rounds that give the median of a key's per-round values a 95%
    interval of +-demi_largeur in about `confiance` of the experiments
    (ecart_tenu), when `pilote` holds one value from each of its first
    rounds, each of a pair of layouts of its own, and a pair of layouts
    adds `variance_dispositions` (in the values' units, squared) to a
    value's.  Returns (rounds, the most runs of a pair of layouts, whether
    the precision can be reached with `dispositions` pairs).  The cheapest
    plan is a run of each new pair while pairs remain: a new pair narrows
    both levels, a repeated one only the runs'.  Where the layouts alone
    leave more than the precision asks, the plan repeats each pair until
    the runs weigh no more than the layouts, and says that the precision
    is out of reach.
    REQUIRES: demi_largeur > 0, dispositions >= 1."""
    totale = ecart_tenu(pilote, confiance) ** 2
    entre = min(max(variance_dispositions, 0.0), totale)
    dedans = totale - entre
    # The variance of one value that a median of m values may have.
    permise = demi_largeur ** 2 / (estimateurs.EFFICACITE_MEDIANE * estimateurs.Z_95 ** 2)
    paires = math.ceil(totale / permise)
    if paires <= dispositions:
        return max(minimum, paires), 1, True
    # Past the last new pair, each round narrows the runs' part alone.
    reste = permise - entre / dispositions
    if reste > 0:
        tours = math.ceil(dedans / reste)
        return max(minimum, tours), math.ceil(tours / dispositions), True
    par_paire = max(1, math.ceil(dedans / entre)) if entre > 0 else 1
    return max(minimum, dispositions * par_paire), par_paire, False


def plan_dans_le_budget(besoins, tours_faits, fixes, duree_course, reste):
    """Each program's rounds in all, {key: rounds}: what it needs, cut to
    the same number of rounds for every program that needs more, the
    highest such cut whose rounds still to make fit in `reste` seconds, a
    run taking `duree_course` and `fixes` runs standing in every round
    besides the programs (the base's second run, the register witness).
    Never fewer than the rounds already made."""
    def cout(plan):
        return duree_course * sum(fixes + sum(n > j for n in plan.values())
                                  for j in range(tours_faits, max(plan.values())))

    def coupe(plafond):
        return {c: max(tours_faits, min(n, plafond)) for c, n in besoins.items()}
    bas, haut = tours_faits, max(besoins.values())
    if cout(coupe(haut)) <= reste:
        return coupe(haut)
    while haut - bas > 1:
        milieu = (bas + haut) // 2
        bas, haut = (milieu, haut) if cout(coupe(milieu)) <= reste else (bas, milieu)
    return coupe(bas)


# The median absolute deviation of n normal draws is off its law's by about
# this much over the square root of n, as a fraction (its asymptotic
# efficiency is 37% of the standard deviation's).
ECART_RELATIF_MAD = 1.166


def ecart_tenu(valeurs, confiance=CONFIANCE_PLAN):
    """The values' robust spread raised to an upper bound at `confiance`
    of the spread to come, so that a spread the pilot understates, and an
    interval that comes out wider than its law's, are made up for; the
    point estimate at 0.5.  REQUIRES: 0.5 <= confiance < 1."""
    n = max(len(valeurs), 2)
    z = statistics.NormalDist().inv_cdf(confiance)
    ecart = math.sqrt(ECART_RELATIF_MAD ** 2 / n + LARGEUR_RELATIVE ** 2 / math.sqrt(n))
    return estimateurs.ecart_robuste(valeurs) * (1 + z * ecart)


def tours_tenus(valeurs, demi_largeur, confiance=CONFIANCE_PLAN, minimum=estimateurs.TOURS_95,
                maximum=100000):
    """Rounds whose median's 95% interval is +-demi_largeur or narrower in
    about `confiance` of the experiments, from the upper bound of the
    spread of `valeurs` (ecart_tenu).  REQUIRES: demi_largeur > 0."""
    s = ecart_tenu(valeurs, confiance)
    tours = math.ceil(estimateurs.EFFICACITE_MEDIANE * (estimateurs.Z_95 * s / demi_largeur) ** 2)
    return max(minimum, min(maximum, tours))


# From this many values on, the sign test's interval over them is steady
# enough to plan from as well as their spread (tours_par_largeur).
VALEURS_POUR_LA_LARGEUR = 2 * estimateurs.TOURS_95


def tours_voulus(valeurs, demi_largeur, plafond=None, confiance=CONFIANCE_PLAN,
                 minimum=estimateurs.TOURS_95):
    """The plan of every tool: the rounds whose median of `valeurs` (one a
    round so far: a ratio within a round, or a program's own figure)
    reaches a 95% interval of +-demi_largeur in about `confiance` of the
    experiments, from upper bounds of the values' spread (tours_tenus) and,
    from VALEURS_POUR_LA_LARGEUR values on, of their interval's width
    (tours_par_largeur); at most `plafond`, the rounds a budget holds, but
    never fewer than `minimum` nor than TOURS_95, below which no interval
    holds 95%."""
    bas = max(minimum, estimateurs.TOURS_95)
    h = max(demi_largeur, 1e-12)
    tours = tours_tenus(valeurs, h, confiance, bas)
    if len(valeurs) >= VALEURS_POUR_LA_LARGEUR:
        tours = max(tours, tours_par_largeur(valeurs, h, confiance, bas))
    return tours if plafond is None else max(bas, min(plafond, tours))


def tours_par_largeur(valeurs, demi_largeur, confiance=CONFIANCE_PLAN,
                      minimum=estimateurs.TOURS_95, maximum=100000):
    """Rounds whose median's 95% interval is +-demi_largeur or narrower in
    about `confiance` of the experiments, judged from the sign test's
    interval over `valeurs` (one a round so far): its half-width shrinks as
    the square root of the rounds, and its own spread from one experiment
    to the next, about 0.64 / n ** 0.25 of it, both now and at the rounds
    to come, is made up for at `confiance`.  Unlike a spread, it sees a
    law whose middle is flatter than a normal one's (a program with two
    speeds).  REQUIRES: demi_largeur > 0, len(valeurs) >= TOURS_95."""
    n = len(valeurs)
    bas, haut = estimateurs.intervalle_mediane(valeurs)
    z = statistics.NormalDist().inv_cdf(confiance)
    h = (haut - bas) / 2 * (1 + z * LARGEUR_RELATIVE * math.sqrt(2) / n ** 0.25)
    tours = math.ceil(n * (h / demi_largeur) ** 2)
    return max(minimum, min(maximum, tours))


# The sign-test interval's half-width varies from one experiment to the next
# by about this much over the fourth root of its values, as a fraction
# (simulated: normal and heavy-tailed laws, 12 to 100 values).
LARGEUR_RELATIVE = 0.64
