"""The runner: whole processes timed one at a time on one core, between runs
of a witness that tells a noisy spell from a quiet stretch.

A shared machine has noisy spells, and a spell stretches one core at a
time.  So the runs go to the core where a run of the memory witness was
fastest, chosen again when a witness there runs slow, and the witness runs
on that core before and after each run; a run is quiet when the witnesses on both sides of it were, and is judged
by them alone, never by its own time.  Rounds are lists of (key, run), a
run a dict with at least "cpu" and "mur" (seconds) and "coeur"; the
witness's runs stand under the key "memoire".  Standard library only.
"""
import os
import shutil
import statistics
import subprocess
import tempfile
import time


# Every timed process runs on one core, by default this one.  The cores of a
# shared machine need not be alike: on one of ours a memory-bound loop ran
# much slower on the second core than on the first, while a register-bound
# loop and banque did not care, and a process that lands on either at random
# turns that into noise.  Nor do they stay so: the slow core's spell moved
# to the other within a minute, so the runner probes the cores again when
# the witnesses on its core run slow (Salle).
COEUR_DE_MESURE = min(os.sched_getaffinity(0))


def coeurs():
    """The cores this process may run on, in order."""
    return sorted(os.sched_getaffinity(0))


def executer_mesure(commande, dossier, sortie=subprocess.DEVNULL, environnement=None,
                    coeur=None, lanceur=None, ignorer_statut=False):
    """Runs one process to its end on `coeur` (default COEUR_DE_MESURE), its
    standard input closed.  Returns {"mur": wall seconds, "cpu": CPU seconds
    of user plus system time, "fautes": minor page faults, "fautes_majeures",
    "memoire": peak resident memory in bytes}, from the kernel's accounting
    of the finished child.  Raises RuntimeError naming the command when it
    exits with a non-zero status or is killed, OSError when it cannot start.
    With `lanceur` (outils/lanceur.cpp), the command starts from that small
    program, which reports the command's own figures: started from this
    script, its peak memory would be at least the script's.  With
    `ignorer_statut`, a non-zero exit status is no error (its figures stand);
    a process killed by a signal still is."""
    if lanceur is not None:
        descripteur, rapport = tempfile.mkstemp(prefix="lanceur-")
        os.close(descripteur)
        try:
            mesure = executer_mesure([lanceur, rapport] + list(commande), dossier, sortie,
                                     environnement, coeur, ignorer_statut=True)
            statut = mesure.pop("statut", 0)
            if statut == 127 and not ignorer_statut:
                raise OSError(f"cannot run {commande[0]}")
            if statut > 128:
                raise RuntimeError(f"{commande[0]} was killed by signal {statut - 128}")
            if statut and not ignorer_statut:
                raise RuntimeError(f"{commande[0]} exited with status {statut}")
            with open(rapport) as f:
                utilisateur, systeme, memoire, fautes, majeures = f.read().split()
        finally:
            os.remove(rapport)
        mesure.update(cpu=float(utilisateur) + float(systeme), memoire=int(memoire),
                      fautes=int(fautes), fautes_majeures=int(majeures))
        return mesure
    # The child inherits the calling thread's core.  Not set in the child
    # after the fork: a hook there makes Python fork in full instead of
    # vfork, and the child's copy of the parent, charged to its CPU time,
    # costs milliseconds.
    permis = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {COEUR_DE_MESURE if coeur is None else coeur})
    try:
        debut = time.perf_counter()
        processus = subprocess.Popen(commande, cwd=dossier, stdin=subprocess.DEVNULL,
                                     stdout=sortie, env=environnement)
    finally:
        os.sched_setaffinity(0, permis)
    _, statut, usage = os.wait4(processus.pid, 0)
    mur = time.perf_counter() - debut
    processus.returncode = os.waitstatus_to_exitcode(statut)
    if processus.returncode < 0:
        raise RuntimeError(f"{commande[0]} was killed by signal {-processus.returncode}")
    if processus.returncode != 0 and not ignorer_statut:
        raise RuntimeError(f"{commande[0]} exited with status {processus.returncode}")
    mesure = {"mur": mur, "cpu": usage.ru_utime + usage.ru_stime, "fautes": usage.ru_minflt,
              "fautes_majeures": usage.ru_majflt, "memoire": usage.ru_maxrss * 1024}
    if processus.returncode:
        mesure["statut"] = processus.returncode
    return mesure


def outil_absent(outils):
    """The first of the named commands that is not installed, or None."""
    return next((o for o in outils if shutil.which(o) is None), None)


def executer_sorties(programme, dossier):
    """Runs the program in `dossier`; returns its stdout and the bytes of the
    rapport.txt it wrote there.  Raises RuntimeError naming the program when
    it cannot start, exits with a non-zero status (with its error output) or
    writes no report."""
    try:
        resultat = subprocess.run([programme], cwd=dossier, capture_output=True, check=False)
    except OSError as e:
        raise RuntimeError(f"cannot run {programme}: {e.strerror}") from None
    if resultat.returncode != 0:
        raise RuntimeError(f"{programme} exited with status {resultat.returncode}: "
                           f"{resultat.stderr.decode(errors='replace')}")
    try:
        with open(os.path.join(dossier, "rapport.txt"), "rb") as f:
            return resultat.stdout, f.read()
    except FileNotFoundError:
        raise RuntimeError(f"{os.path.basename(programme)} writes no rapport.txt") from None


# A memory witness this much slower than the fastest fifth of its runs
# marks the runs beside it as a spell's.  The fastest fifth, not the
# median: on a shared machine a spell can last most of a run.  Only the
# witnesses judge: a run set aside on its own time would cut the slow end
# of its program's law, which may be the program's own (a hot spot with two
# speeds by layout), and bias every share drawn from it.
SEUIL_EPISODE = 0.15


# The environment variable that names a run's file of phase times
# (src/phases.h).
VARIABLE_PHASES = "PHASES_FICHIER"


def lire_phases(chemin):
    """Seconds of each phase from a file of phase times (src/phases.h), and
    the cost of one clock read: ({phase: s}, s).  Raises ValueError naming
    the file when a line is not of that format."""
    phases, lecture = {}, None
    with open(chemin) as f:
        lignes = f.read().splitlines()
    if not lignes or not lignes[0].startswith("sorte\tphase\tns"):
        raise ValueError(f"{chemin}: not a file of phase times")
    for numero, ligne in enumerate(lignes[1:], 2):
        champs = ligne.split("\t")
        try:
            if champs[0] == "phase":
                phases[champs[1]] = int(champs[2]) / 1e9
            elif champs[0] == "lecture":
                lecture = int(champs[2]) / 1e9
            else:
                raise ValueError
        except (IndexError, ValueError):
            raise ValueError(f"{chemin}:{numero}: not a line of phase times") from None
    return phases, lecture


def environnement_phases(chemin):
    """The environment of a run whose phase times go to `chemin`."""
    return dict(os.environ, **{VARIABLE_PHASES: chemin})


def mesurer(commande, dossier, horloge, coeur=None, fichier_phases=None, lanceur=None,
            **execution):
    """One run on `coeur` (default: COEUR_DE_MESURE): executer_mesure's
    figures, and for a clocked program "phases", "lecture" from the file of
    phase times it was told to write: `fichier_phases`, by default
    horloge.tsv in `dossier`.  Raises RuntimeError, naming the program, when
    it fails, ValueError when its phase file is unreadable.  `execution`:
    executer_mesure's `sortie` and `ignorer_statut`."""
    environnement = None
    if horloge:
        chemin = fichier_phases or os.path.join(dossier, "horloge.tsv")
        if os.path.exists(chemin):
            os.remove(chemin)
        environnement = environnement_phases(chemin)
    resultat = executer_mesure(commande, dossier, environnement=environnement, coeur=coeur,
                               lanceur=lanceur, **execution)
    if horloge:
        resultat["phases"], resultat["lecture"] = lire_phases(chemin)
    return resultat


class Salle:
    """The core a client's runs go to, kept from one round to the next: one
    probe of every core per comparison, not one per run, and another only
    when a witness on the chosen core ran slow.  `enchainer`: the witness
    that closes a round opens the next, and is listed in the first only;
    for clients that judge runs with calmes over all their rounds."""

    def __init__(self, enchainer=False):
        self.coeur, self.temoins, self.murs = None, [], []
        self.enchainer, self.dernier = enchainer, None

    def choisir(self, sondes):
        self.coeur = min(sondes, key=lambda c: sondes[c]["cpu"])
        self.temoins, self.murs = [sondes[self.coeur]["cpu"]], [sondes[self.coeur]["mur"]]

    def noter(self, temoin):
        self.temoins.append(temoin["cpu"])
        self.murs.append(temoin["mur"])

    def duree_temoin(self):
        """The wall seconds of a witness run here."""
        return statistics.median(self.murs) if self.murs else 0.0

    def agitee(self):
        """Whether the last witness on the chosen core ran SEUIL_EPISODE
        above the fastest fifth of its witnesses there: a spell, which may
        have left another core quieter."""
        return self.coeur is None or (
            len(self.temoins) > 1
            and self.temoins[-1] > (1 + SEUIL_EPISODE) * cinquieme(self.temoins))


def fermer(tour, temoin, dossier, salle):
    """The witness run after the round's last runs, on `salle`'s core."""
    apres = mesurer([temoin, "memoire"], dossier, False, salle.coeur)
    apres["coeur"] = salle.coeur
    salle.noter(apres)
    tour.append(("memoire", apres))
    return apres


def entre_temoins(courses_, temoin, dossier, apres=None, fichier_phases=None, lanceur=None,
                  salle=None, preparer=None, execution=None):
    """Runs each (key, command, clocked) of `courses_` in turn, and
    apres(command) after each run when given.  The runs go to `salle`'s
    core (a new Salle's when none is given): the one where a run of the
    memory witness, tried on every core, was fastest, tried again after a
    witness on it ran slow.  A run of the witness stands before each run
    and after it, on the same core, or after the runs that together took
    less time than a witness run, and always after the round's last run.
    A round: the list of (key, run), each run's "coeur" given, the
    witness's runs under the key "memoire"; a witness run that follows one
    run and precedes the next on the same core is listed once.  Clocked runs write their phase times to
    `fichier_phases`, and every run but the witness's starts from
    `lanceur` when given (mesurer).  Costs at most one witness run per
    run (one per run when `preparer` is given), one more per round unless
    `salle` chains its rounds, and one per core each time the core is
    chosen.  preparer(command), when given, runs before
    each run's first witness: when it returns true (it ran something), that
    witness is a fresh one, not the one that closed the run before.
    `execution`: {key: mesurer's `execution` for that key's runs}."""
    salle = salle or Salle()
    tour = []
    dernier, depuis = salle.dernier, 0.0
    for k, (cle, commande, horloge) in enumerate(courses_):
        if preparer and preparer(commande):
            dernier = None
        if depuis and salle.agitee():
            dernier, depuis = fermer(tour, temoin, dossier, salle), 0.0
        if salle.agitee():
            # The witness that closed the run before has just probed its core.
            sondes = {c: dernier if dernier is not None and dernier["coeur"] == c else
                      mesurer([temoin, "memoire"], dossier, False, c) for c in coeurs()}
            salle.choisir(sondes)
            avant = sondes[salle.coeur]
        elif dernier is not None and dernier["coeur"] == salle.coeur:
            avant = dernier
        else:
            avant = mesurer([temoin, "memoire"], dossier, False, salle.coeur)
            salle.noter(avant)
        coeur = salle.coeur
        course = mesurer(commande, dossier, horloge, coeur, fichier_phases, lanceur,
                         **(execution or {}).get(cle, {}))
        if apres:
            apres(commande)
        course["executable"] = os.path.basename(commande[0])
        avant["coeur"] = course["coeur"] = coeur
        if avant is not dernier:
            tour.append(("memoire", avant))
        tour.append((cle, course))
        dernier, depuis = avant, depuis + course["mur"]
        # Runs shorter than a witness run share the witness after them: the
        # witnesses then take at most about half of the time.
        if k == len(courses_) - 1 or preparer or depuis >= salle.duree_temoin():
            dernier, depuis = fermer(tour, temoin, dossier, salle), 0.0
    if salle.enchainer:
        salle.dernier = dernier
    return tour


def cinquieme(valeurs):
    """The top of the fastest fifth of the values, never below the
    fastest."""
    if len(valeurs) < 2:
        return valeurs[0]
    return statistics.quantiles(valeurs, n=5, method="inclusive")[0]


def voisins(tours):
    """For each run of each round, the witness runs on both sides of it in
    the stream of rounds, as lists beside the rounds' runs: (before, after),
    each a (round, position) or None; (None, None) for a witness.  A round
    may begin with a run whose witness before it closed the round before."""
    flux = [(n, i, c) for n, t in enumerate(tours) for i, (c, _) in enumerate(t)]
    avant, apres = [None] * len(flux), [None] * len(flux)
    dernier = None
    for k, (n, i, c) in enumerate(flux):
        if c == "memoire":
            dernier = (n, i)
        else:
            avant[k] = dernier
    dernier = None
    for k in range(len(flux) - 1, -1, -1):
        n, i, c = flux[k]
        if c == "memoire":
            dernier = (n, i)
        else:
            apres[k] = dernier
    resultat, k = [], 0
    for t in tours:
        resultat.append(list(zip(avant[k:k + len(t)], apres[k:k + len(t)])))
        k += len(t)
    return resultat


def calmes(tours):
    """Which runs of each round were quiet, as lists of booleans beside the
    rounds' runs: a memory witness is quiet when it ran at most
    SEUIL_EPISODE above the fastest fifth of its runs; any other run when
    the witnesses on both sides of it were (voisins), whatever its own
    time, and never without a witness after it."""
    memoire = [r["cpu"] for t in tours for c, r in t if c == "memoire"]
    limite = (1 + SEUIL_EPISODE) * cinquieme(memoire)

    def calme(position):
        n, i = position
        return tours[n][i][1]["cpu"] <= limite
    return [[calme((n, i)) if c == "memoire" else
             cotes[1] is not None and all(calme(v) for v in cotes if v is not None)
             for i, ((c, _), cotes) in enumerate(zip(t, v_t))]
            for n, (t, v_t) in enumerate(zip(tours, voisins(tours)))]


def series_calmes(tours, drapeaux=None):
    """The quiet runs of each key, in the rounds' order: {key: [run]}."""
    drapeaux = calmes(tours) if drapeaux is None else drapeaux
    series = {}
    for t, d in zip(tours, drapeaux):
        for (cle, r), calme in zip(t, d):
            if calme:
                series.setdefault(cle, []).append(r)
    return series
