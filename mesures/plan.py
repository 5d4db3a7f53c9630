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


def tours_deux_niveaux(pilote, variance_dispositions, demi_largeur, dispositions, minimum=5):
    """The rounds that give the median of a key's per-round values a 95%
    interval of +-demi_largeur, when `pilote` holds one value from each of
    its first rounds, each of a pair of layouts of its own, and a pair of
    layouts adds `variance_dispositions` (in the values' units, squared)
    to a value's.  Returns (rounds, the most runs of a pair of layouts, whether
    the precision can be reached with `dispositions` pairs).  The cheapest
    plan is a run of each new pair while pairs remain: a new pair narrows
    both levels, a repeated one only the runs'.  Where the layouts alone
    leave more than the precision asks, the plan repeats each pair until
    the runs weigh no more than the layouts, and says that the precision
    is out of reach.
    REQUIRES: demi_largeur > 0, dispositions >= 1."""
    totale = estimateurs.ecart_robuste(pilote) ** 2
    entre = min(max(variance_dispositions, 0.0), totale)
    dedans = totale - entre
    # The variance of one value that a median of m values may have.
    permise = demi_largeur ** 2 / (estimateurs.EFFICACITE_MEDIANE * estimateurs.Z_95 ** 2)
    paires = math.ceil(totale / permise) if permise > 0 else dispositions
    if paires <= dispositions:
        return max(minimum, paires), 1, True
    # Past the last new pair, each round narrows the runs' part alone.
    reste = permise - entre / dispositions
    if reste > 0:
        tours = math.ceil(dedans / reste)
        return max(minimum, tours), math.ceil(tours / dispositions), True
    par_paire = max(1, math.ceil(dedans / entre)) if entre > 0 else 1
    return max(minimum, dispositions * par_paire), par_paire, False


def tours_prevus(pilote, demi_largeur, minimum=5, maximum=100000):
    """Rounds whose median has a 95% interval of +-demi_largeur, in the
    units of the pilot's values, judged from the pilot's robust spread.
    REQUIRES: demi_largeur > 0."""
    s = estimateurs.ecart_robuste(pilote)
    n = math.ceil(estimateurs.EFFICACITE_MEDIANE * (estimateurs.Z_95 * s / demi_largeur) ** 2)
    return max(minimum, min(maximum, n))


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


def tours_tenus(valeurs, demi_largeur, confiance=0.9, minimum=5, maximum=100000):
    """Rounds whose median's 95% interval is +-demi_largeur or narrower in
    about `confiance` of the experiments, judged from `valeurs` (one a
    round so far): tours_prevus's count for an upper bound at `confiance`
    of the half-width to come, not its point estimate, so that a spread
    the values understate, and an interval that comes out wider than its
    law's, are made up for.  Cheap: one robust spread.
    REQUIRES: demi_largeur > 0, 0.5 <= confiance < 1."""
    n = max(len(valeurs), 2)
    z = statistics.NormalDist().inv_cdf(confiance)
    ecart = math.sqrt(ECART_RELATIF_MAD ** 2 / n + LARGEUR_RELATIVE ** 2 / math.sqrt(n))
    s = estimateurs.ecart_robuste(valeurs) * (1 + z * ecart)
    tours = math.ceil(estimateurs.EFFICACITE_MEDIANE * (estimateurs.Z_95 * s / demi_largeur) ** 2)
    return max(minimum, min(maximum, tours))


def tours_par_largeur(valeurs, demi_largeur, confiance=0.9, minimum=5, maximum=100000):
    """Rounds whose median's 95% interval is +-demi_largeur or narrower in
    about `confiance` of the experiments, judged from the sign test's
    interval over `valeurs` (one a round so far): its half-width shrinks as
    the square root of the rounds, and its own spread from one experiment
    to the next, about 0.64 / n ** 0.25 of it, both now and at the rounds
    to come, is made up for at `confiance`.  Unlike a spread, it sees a law whose middle is flatter
    than a normal one's (a program with two speeds).
    REQUIRES: demi_largeur > 0, 0.5 <= confiance < 1, len(valeurs) >= 6."""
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
