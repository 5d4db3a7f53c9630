#!/usr/bin/env python3
"""comparer: two builds of any program, or two programs that do one job,
compared in CPU time, wall time, page faults and peak memory, each figure
a ratio against the first command with its 95% interval.

    comparer [OPTION]... -- COMMAND_A -- COMMAND_B [-- COMMAND_C]...
    comparer [OPTION]... 'COMMAND A' 'COMMAND B' ['COMMAND C']...

After --, each command runs directly, its words as given; given as one
string each, as hyperfine takes them, each runs through /bin/sh -c (or
--shell's), or, with -N, split into words as a shell would and run
directly.  A shell's own start is then timed too, once a round, and shown;
the ratios are left as measured, the shell's start in both sides.

Every command first runs once, and must succeed (with --same-output, and
print or write the same bytes as A).  Then the commands run in rounds, each
round every command once in an order drawn anew, each run alone on one
core, between runs of the memory witness; the register witness runs in the
pilot's rounds.  A run whose witnesses ran slow is set aside: a noisy spell, judged
by the witnesses, never by the run's own time.  A pilot of five rounds
plans a first stage of rounds, and that stage's quiet rounds the rest, from
an upper bound of their spread, within the budget; no figure after that
changes the plan.  A figure's ratio is the median,
over the rounds, of the ratio within a round (a spell that slows a whole
round cancels there), with the sign test's interval.  A command that
writes phase times (src/phases.h: the file PHASES_FICHIER names) has each
phase compared the same way.

Prints each command's verdict against A, then Markdown tables: with more
than two commands, CPU time a row per command and the other figures
below; --json prints the same figures for a script.  --export-json,
--export-csv and --export-markdown write them to files as well, any of
them in one run.  --results keeps every run in a file, and --from analyses
that file (or --export-json's) again without running anything.
Exit status: 0, or 1 when --fail-if-slower's limit is passed, or 2 on any
error (one line on standard error, and no file written)."""
import argparse
import csv
import decimal
import itertools
import json
import math
import os
import pathlib
import random
import re
import shlex
import shutil
import stat
import statistics
import subprocess
import sys
import tempfile
import time

import coureur
import estimateurs
import flammes
import graphiques
import pages
import plan
import resultats

TOURS_PILOTE = plan.TOURS_PILOTE
# The fewest rounds whose sign-test interval holds the median 95% of the time.
TOURS_95 = estimateurs.TOURS_95
# The quiet rounds the plan asks at least: a pilot of five rounds tells the
# spread of the ratios roughly, and a spell may come after it.
TOURS_CALMES_MIN = 2 * TOURS_95
# The plan made when the first stage's rounds are in aims to reach the
# precision in this share of comparisons.
CONFIANCE_PLAN = plan.CONFIANCE_PLAN
# The plans made after the pilot's, each when the last one's rounds are in.
# Each look more costs coverage: simulated, three plans at 60% each reached
# +-1% as often in fewer rounds, but their intervals held the ratio 94.0%
# of the time, not 95%.
PLANS_MAX = 1
LETTRES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
# The register witness judges no run: it shows how a machine's noise
# touches code that works in registers, which the pilot's rounds tell.  Run
# in every round, it cost more than the commands of two 50 ms programs.

# (key of a run's figure, its name, the word for more, for less).
FIGURES = (("cpu", "CPU time", "slower", "faster"),
           ("mur", "Wall time", "slower", "faster"),
           ("fautes", "Page faults", "more", "fewer"),
           ("memoire", "Peak memory", "more", "less"))


class Erreur(Exception):
    """What stops comparer: one line for the user."""


USAGE = "comparer [OPTION]... -- COMMAND_A -- COMMAND_B [-- COMMAND_C]..."
USAGE_CHAINES = "comparer [OPTION]... 'COMMAND A' 'COMMAND B' ['COMMAND C']..."
# The key of the shell's own runs, an empty command, in each round.
COQUILLE = "coquille"


def separer(argv):
    """(options, [command]) from comparer's command line: options before
    the first "--", a command after each."""
    if "--" not in argv:
        raise Erreur(f"no command: {USAGE} (comparer --help says more)")
    debut = argv.index("--")
    options, commandes = argv[:debut], [[]]
    for mot in argv[debut + 1:]:
        if mot == "--":
            commandes.append([])
        else:
            commandes[-1].append(mot)
    if any(not c for c in commandes):
        raise Erreur("an empty command: each -- must be followed by one")
    return options, commandes


def nombre(texte, lire, sorte, juste, refus="not positive"):
    """An option's number, read by `lire`; argparse's refusal when it is not
    one (`sorte`, as "a number"), or when juste(value) does not hold."""
    try:
        valeur = lire(texte)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not {sorte}: {texte}") from None
    if not juste(valeur):
        raise argparse.ArgumentTypeError(f"{refus}: {texte}")
    return valeur


def pourcentage(texte):
    return nombre(texte.strip().rstrip("%"), float, "a percentage", lambda v: 0 < v < 100,
                  "not between 0 and 100%") / 100


def positif(texte):
    return nombre(texte, float, "a number", lambda v: v > 0)


class Analyseur(argparse.ArgumentParser):
    def error(self, message):
        # One line, as every other refusal, not argparse's usage and message.
        raise Erreur(f"{message} (comparer --help says more)")


def version():
    """The project's version: from the launcher that runs this file, else
    from the source tree's CMakeLists.txt beside mesures/, else "unknown"."""
    if os.environ.get("COMPARER_VERSION"):
        return os.environ["COMPARER_VERSION"]
    racine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakeLists.txt")
    try:
        with open(racine, encoding="utf-8") as f:
            trouve = re.search(r"^project\(banque\s+VERSION\s+([0-9.]+)", f.read(), re.M)
    except OSError:
        trouve = None
    return trouve.group(1) if trouve else "unknown"


def entier_positif(texte):
    return nombre(texte, int, "a whole number", lambda v: v >= 1)


def entier_ou_zero(texte):
    return 0 if texte.strip() == "0" else entier_positif(texte)


# hyperfine's options that comparer refuses, each with why.
REFUSEES = (
    ("--style", "TYPE", "comparer has one output, Markdown (or JSON with --json); NO_COLOR "
     "takes the colour off"),
    ("--sort", "ORDER", "comparer keeps the commands' order: the first is A, the one every "
     "ratio is against"),
    ("--input", "WHERE", "comparer's commands read no standard input (it is closed); "
     "give it in the command, as 'COMMAND < FILE'"),
    ("--export-asciidoc", "FILE", "comparer exports Markdown, CSV and JSON"),
    ("--export-orgmode", "FILE", "comparer exports Markdown, CSV and JSON"),
)


class Refusee(argparse.Action):
    def __call__(self, analyseur, espace, valeurs, option=None):
        raise Erreur(f"{option}: {self.help}")


def options_de_course(analyseur):
    """hyperfine's options for what runs and how, with its meanings."""
    g = analyseur.add_argument_group("running the commands (as hyperfine's options)")
    g.add_argument("chaines", nargs="*", metavar="COMMAND",
                   help="a command line, run through the shell (or split, with -N)")
    g.add_argument("-S", "--shell", metavar="SHELL",
                   help="the shell that runs each COMMAND, --prepare, --setup and --cleanup "
                   "(default /bin/sh; a command line such as 'bash --norc'; none: as -N)")
    g.add_argument("-N", dest="sans_coquille", action="store_true",
                   help="no shell: each COMMAND split into words as a shell would, and run")
    g.add_argument("-w", "--warmup", type=entier_ou_zero, default=0, metavar="N",
                   help="N runs of each command before the timed ones, untimed")
    g.add_argument("-p", "--prepare", action="append", default=[], metavar="CMD",
                   help="run CMD before each run of the command, untimed, outside the "
                   "witnesses around the run; once for all, or once per command in order")
    g.add_argument("-s", "--setup", action="append", default=[], metavar="CMD",
                   help="run CMD once before the first run of the command (every setup "
                   "before any run: the rounds interleave the commands)")
    g.add_argument("-c", "--cleanup", action="append", default=[], metavar="CMD",
                   help="run CMD once after the last run of the command")
    g.add_argument("-P", "--parameter-scan", nargs=3, metavar=("VAR", "MIN", "MAX"),
                   help="one command for each value MIN, MIN + 1, ... MAX (whole numbers, "
                   "unless -D), {VAR} replaced in each COMMAND; the first is A")
    g.add_argument("-D", "--parameter-step-size", metavar="DELTA",
                   help="-P's step (then MIN, MAX and DELTA may be decimal)")
    g.add_argument("-L", "--parameter-list", nargs=2, action="append", default=[],
                   metavar=("VAR", "VALUES"),
                   help="one command for each of the comma-separated VALUES, {VAR} replaced; "
                   "several -L give every combination, the first varying slowest")
    g.add_argument("-n", "--command-name", action="append", default=[], metavar="NAME",
                   help="the command's name in the output, once per command in order")
    g.add_argument("--show-output", action="store_true",
                   help="the timed commands' standard output to the terminal, not /dev/null "
                   "(standard error reaches it either way): the timings then include the "
                   "terminal's cost")
    g.add_argument("--output", metavar="WHERE",
                   help="null (the default), inherit (as --show-output), or a FILE that "
                   "gets the timed commands' standard output")
    g.add_argument("-i", "--ignore-failure", action="store_true",
                   help="a command's non-zero exit status is no error, in the first run and "
                   "in the rounds; a command killed by a signal still stops comparer")
    g.add_argument("-r", "--runs", type=entier_positif, metavar="N",
                   help=f"exactly N rounds (each runs every command once), no plan and no "
                   f"budget; at least {TOURS_95}, the fewest for a 95%% interval")
    g.add_argument("-m", "--min-runs", type=entier_positif, metavar="N",
                   help="at least N rounds, whatever the plan and the budget")
    g.add_argument("-M", "--max-runs", type=entier_positif, metavar="N",
                   help=f"at most N rounds (at least {TOURS_95}), whatever the plan")
    for option, valeur, raison in REFUSEES:
        g.add_argument(option, action=Refusee, metavar=valeur, help=f"refused: {raison}")


def lire_options(options):
    paragraphes = __doc__.split("\n\n")
    analyseur = Analyseur(
        prog="comparer", usage=f"{USAGE}\n   or: {USAGE_CHAINES}", description=paragraphes[0],
        epilog="\n\n".join(paragraphes[2:]), formatter_class=argparse.RawDescriptionHelpFormatter)
    analyseur.add_argument("-V", "--version", action="version",
                           version=f"comparer (banque) {version()}")
    analyseur.add_argument("--precision", type=pourcentage, default=0.01, metavar="PCT",
                           help="the half-width of the CPU-time ratio's 95%% interval that the "
                           "rounds are planned for (default 1%%)")
    analyseur.add_argument("--budget", type=positif, default=60.0, metavar="SECONDS",
                           help="the time the rounds may take, pilot included (default 60)")
    analyseur.add_argument("--same-output", nargs="?", const="-", metavar="FILE",
                           help="check before timing that every command prints the same "
                           "standard output as A, or, given FILE, writes the same FILE: a "
                           "regular file that each command creates or modifies")
    analyseur.add_argument("--fail-if-slower", type=pourcentage, metavar="PCT",
                           help="exit with status 1 when a command's CPU time over A's lies "
                           "wholly beyond 1 + PCT (its whole interval)")
    analyseur.add_argument("--json", action="store_true", help="print JSON, not Markdown")
    analyseur.add_argument("--quiet", action="store_true",
                           help="no progress line on a terminal's standard error")
    analyseur.add_argument("--chart", metavar="FILE.svg",
                           help="draw every run's CPU time, the witnesses' too, and each "
                           "command's ratios to A with their interval, in FILE.svg")
    analyseur.add_argument("--flame", metavar="DIR",
                           help="draw the differential flame graph of each command against A, "
                           "from perf recordings, in DIR")
    analyseur.add_argument("--recordings", type=int, default=8, metavar="N",
                           help="perf recordings of each side for --flame (default 8)")
    analyseur.add_argument("--results", metavar="FILE.json",
                           help="keep every run, the witnesses' too, in FILE.json, for --from")
    analyseur.add_argument("--from", dest="depuis", metavar="FILE.json",
                           help="analyse the runs that --results kept again, running nothing: "
                           "the same figures, table and chart")
    analyseur.add_argument("--export-json", metavar="FILE",
                           help="write the figures and every run, the witnesses' too, in FILE "
                           "(which --from reads as it reads --results' file)")
    analyseur.add_argument("--export-csv", metavar="FILE",
                           help="write one row per command in FILE: its median, ratio over A, "
                           "interval, level and verdict for each figure, times in seconds")
    analyseur.add_argument("--export-markdown", metavar="FILE",
                           help="write in FILE what standard output shows, without colours")
    analyseur.add_argument("-u", "--time-unit", choices=list(UNITES_TEMPS), metavar="UNIT",
                           help="the unit of CPU and wall times: " + ", ".join(UNITES_TEMPS)
                           + " (default: milliseconds below 10 s, else seconds)")
    analyseur.add_argument("--seed", type=int, default=17, help="the rounds' orders (default 17)")
    analyseur.add_argument("--temoin", default=os.environ.get("COMPARER_TEMOIN"), metavar="PATH",
                           help="the witness program (default: $COMPARER_TEMOIN)")
    analyseur.add_argument("--lanceur", default=os.environ.get("COMPARER_LANCEUR"), metavar="PATH",
                           help="the launcher that reports a run's own figures "
                           "(default: $COMPARER_LANCEUR)")
    analyseur.add_argument("--flamme", default=os.environ.get("COMPARER_FLAMME"), metavar="PATH",
                           help="the flame-graph drawer for --flame (default: $COMPARER_FLAMME)")
    options_de_course(analyseur)
    args = analyseur.parse_intermixed_args(options)
    if args.recordings < 2:
        analyseur.error("--recordings: at least 2, for the noise between recordings")
    verifier_bornes(args)
    return args


def verifier_bornes(args):
    """Erreur for the round counts that cannot go together, or that cannot
    give a 95% interval."""
    if args.runs is not None and (args.min_runs or args.max_runs):
        raise Erreur("--runs fixes the rounds: it takes neither --min-runs nor --max-runs")
    for option, valeur in (("--runs", args.runs), ("--max-runs", args.max_runs)):
        if valeur is not None and valeur < TOURS_95:
            raise Erreur(f"{option} {valeur}: fewer than {TOURS_95} rounds cannot give a 95% "
                         "interval")
    if args.min_runs and args.max_runs and args.min_runs > args.max_runs:
        raise Erreur(f"--min-runs {args.min_runs} is more than --max-runs {args.max_runs}")
    if args.parameter_step_size is not None and not args.parameter_scan:
        raise Erreur("-D/--parameter-step-size steps -P/--parameter-scan's range: give -P too")
    if args.output == "pipe":
        raise Erreur("--output=pipe: comparer times each command alone, and a reader on a "
                     "pipe would run beside it; use null, inherit or a FILE")


def valeurs_balayees(args):
    """-P's values as text: MIN, then by -D's step (default 1) up to MAX."""
    var, bas, haut = args.parameter_scan
    try:
        if args.parameter_step_size is None:
            bornes, pas = (decimal.Decimal(int(bas)), decimal.Decimal(int(haut))), 1
        else:
            bornes = (decimal.Decimal(bas), decimal.Decimal(haut))
            pas = decimal.Decimal(args.parameter_step_size)
    except (ValueError, decimal.InvalidOperation):
        raise Erreur(f"-P {var} {bas} {haut}" + (
            ": MIN and MAX must be whole numbers, unless -D/--parameter-step-size gives the step"
            if args.parameter_step_size is None else f" -D {args.parameter_step_size}: not "
            "numbers")) from None
    if not pas > 0 or bornes[1] < bornes[0]:
        raise Erreur(f"-P {var} {bas} {haut}: no value from MIN up to MAX by a positive step")
    valeurs, v = [], bornes[0]
    while v <= bornes[1] and len(valeurs) <= len(LETTRES):
        valeurs.append(str(v))
        v += pas
    return var, valeurs


def liaisons(args, modeles):
    """Each command's values of the parameters, in order, -L's and -P's
    crossed, the first given varying slowest: [{VAR: value}]."""
    listes = [(var, valeurs.split(",")) for var, valeurs in args.parameter_list]
    if args.parameter_scan:
        listes.append(valeurs_balayees(args))
    noms = [var for var, _ in listes]
    for var in noms:
        if noms.count(var) > 1:
            raise Erreur(f"the parameter {var} is given twice")
        if not any("{" + var + "}" in " ".join(m) for m in modeles):
            raise Erreur(f"no command holds {{{var}}}, the parameter's place")
    return [dict(zip(noms, valeurs)) for valeurs in itertools.product(*(v for _, v in listes))]


def remplacer(texte, liaison):
    for var, valeur in liaison.items():
        texte = texte.replace("{" + var + "}", valeur)
    return texte


def par_commande(valeurs, option, developpees, nb_modeles, un_pour_tous):
    """An option given once per command: its value for each command, its
    parameters replaced; None where it was not given."""
    n = len(developpees)
    if not valeurs:
        return [None] * n
    if len(valeurs) == 1 and un_pour_tous:
        valeurs = valeurs * nb_modeles
    if len(valeurs) == n:
        return [remplacer(v, l) for v, (_, l) in zip(valeurs, developpees)]
    if len(valeurs) == nb_modeles:
        return [remplacer(valeurs[m], l) for m, l in developpees]
    raise Erreur(f"{option}: {len(valeurs)} given for {n} commands: give "
                 + ("one for all, or " if un_pour_tous else "") + "one per command, in order")


def coquille_de(args):
    """The shell's words before -c, or None with -N (--shell=none)."""
    if args.sans_coquille or args.shell == "none":
        return None
    mots = shlex.split(args.shell) if args.shell not in (None, "default") else ["/bin/sh"]
    if not mots:
        raise Erreur("--shell: an empty shell")
    return mots


def en_mots(texte, coquille):
    """A command line as the words to run: through the shell, or split."""
    if coquille:
        return coquille + ["-c", texte]
    try:
        mots = shlex.split(texte)
    except ValueError as e:
        raise Erreur(f"cannot split {texte!r} into words: {e}") from None
    if not mots:
        raise Erreur(f"an empty command: {texte!r}")
    return mots


def les_commandes(args, argv):
    """What runs: {"commandes": [words], "textes" (each as typed), "noms",
    "chaines" (whether each is a command line), "coquille" (the shell's
    words, or None), "preparer", "installer", "nettoyer" ([(text, words) or
    None], one per command)}."""
    chaines = "--" not in argv
    if not chaines and args.chaines:
        raise Erreur(f"commands given both as strings and after --: {args.chaines[0]!r}; "
                     "give them one way")
    if chaines and not args.chaines:
        raise Erreur(f"no command: {USAGE} (comparer --help says more)")
    modeles = [[c] for c in args.chaines] if chaines else separer(argv)[1]
    developpees = [(m, l) for m in range(len(modeles)) for l in liaisons(args, modeles)]
    if len(developpees) < 2:
        raise Erreur("at least two commands to compare, each after its own --" if not chaines
                     else "at least two commands to compare (or one with -L or -P's values)")
    if len(developpees) > len(LETTRES):
        raise Erreur(f"at most {len(LETTRES)} commands: these commands and parameters give more")
    coquille = coquille_de(args)
    mots = [[remplacer(x, l) for x in modeles[m]] for m, l in developpees]
    commandes = [en_mots(m[0], coquille) for m in mots] if chaines else mots
    noms = par_commande(args.command_name, "-n/--command-name", developpees, len(modeles), False)
    textes = [m[0] if chaines else texte_commande(m) for m in mots]
    course = {"commandes": commandes, "coquille": coquille, "chaines": chaines,
              "textes": textes, "noms": [n or t for n, t in zip(noms, textes)]}
    for cle, option, valeurs in (("preparer", "--prepare", args.prepare),
                                 ("installer", "--setup", args.setup),
                                 ("nettoyer", "--cleanup", args.cleanup)):
        course[cle] = [t and (t, en_mots(t, coquille))
                       for t in par_commande(valeurs, option, developpees, len(modeles), True)]
    return course


def lancer_annexe(option, annexe, cle, sortie):
    """Runs one --prepare, --setup or --cleanup, untimed; Erreur naming it
    when it fails."""
    texte, mots = annexe
    try:
        r = subprocess.run(mots, stdin=subprocess.DEVNULL, stdout=sortie, check=False)
    except OSError as e:
        raise Erreur(f"{option} {texte!r} for {cle}: cannot run {mots[0]}: {e.strerror}") \
            from None
    if r.returncode:
        raise Erreur(f"{option} {texte!r} for {cle} " + (
            f"was killed by signal {-r.returncode}" if r.returncode < 0 else
            f"exited with status {r.returncode}"))


def executable(commande):
    """The command's program as a path, or Erreur when none can run."""
    programme = commande[0]
    if "/" in programme:
        if os.path.isfile(programme) and os.access(programme, os.X_OK):
            return os.path.abspath(programme)
        raise Erreur(f"cannot run {shlex.quote(programme)}: "
                     + ("not an executable file" if os.path.exists(programme) else
                        "no such file"))
    chemin = shutil.which(programme)
    if chemin is None:
        raise Erreur(f"cannot run {shlex.quote(programme)}: not found in PATH")
    return chemin


texte_commande = shlex.join


SORTES = ((stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
          (stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a pipe"), (stat.S_ISSOCK, "a socket"))


def etat(chemin):
    """The --same-output file's (inode, size, mtime in ns), or None where
    there is none.  Erreur when it is not a regular file: /dev/null reads
    empty whatever each command wrote to it, and any two would agree."""
    try:
        st = os.stat(chemin)
    except FileNotFoundError:
        return None
    except OSError as e:
        raise Erreur(f"--same-output {chemin}: {e.strerror}") from None
    if not stat.S_ISREG(st.st_mode):
        sorte = next((nom for est, nom in SORTES if est(st.st_mode)), "not a regular file")
        raise Erreur(f"--same-output {chemin}: {sorte}, not a file that keeps what a command "
                     "writes; give the file each command writes")
    return st.st_ino, st.st_size, st.st_mtime_ns


def marquer(chemin):
    """The file's state before a command runs, its mtime pushed one second
    back first: a command that writes it within the clock's tick of the
    last write (A's, right before B) would otherwise leave the same mtime."""
    avant = etat(chemin)
    if avant is None:
        return None
    try:
        os.utime(chemin, ns=(os.stat(chemin).st_atime_ns, avant[2] - 10 ** 9))
    except OSError:
        return avant, avant
    return etat(chemin), avant


def ecrit(chemin, marque, nom):
    """The bytes the command `nom` left in the file; Erreur when it left
    none, or left the file as it was (its mtime then put back)."""
    apres = etat(chemin)
    if apres is None:
        raise Erreur(f"command {nom} left no {chemin}")
    if marque is not None and apres == marque[0]:
        try:
            os.utime(chemin, ns=(os.stat(chemin).st_atime_ns, marque[1][2]))
        except OSError:
            pass
        raise Erreur(f"command {nom} did not write {chemin}: it is as it was before the "
                     "command ran")
    try:
        with open(chemin, "rb") as f:
            return f.read()
    except OSError as e:
        raise Erreur(f"command {nom} left no readable {chemin}: {e.strerror}") from None


def verifier(commandes, same_output, lanceur, temporaire, noms=None, avant=None,
             ignorer=False, coquille=False):
    """Runs each command once, as the rounds will, avant(i) first when
    given; returns, for each, the seconds it took and whether it wrote
    phase times.  Raises Erreur when one fails (but for its exit status,
    with `ignorer`) or, with --same-output, differs from A.  `coquille`:
    the commands run through a shell, found already: a command that
    "cannot run" is one the shell did not find (status 127)."""
    reference, secondes, phases = None, [], []
    for i, commande in enumerate(commandes):
        nom = f"{LETTRES[i]} ({noms[i] if noms else texte_commande(commande)})"
        if avant:
            avant(i)
        fichier_phases = os.path.join(temporaire, "phases-verification.tsv")
        if os.path.exists(fichier_phases):
            os.remove(fichier_phases)
        fichier = same_output if same_output and same_output != "-" else None
        marque = marquer(fichier) if fichier else None
        with open(os.path.join(temporaire, "sortie"), "w+b") as sortie:
            try:
                mesure = coureur.executer_mesure(
                    commande, os.getcwd(), sortie,
                    coureur.environnement_phases(fichier_phases), lanceur=lanceur,
                    ignorer_statut=ignorer)
            except (RuntimeError, OSError) as e:
                raison = ("exited with status 127: the shell found no such command"
                          if coquille and isinstance(e, OSError) else
                          str(e).replace(commande[0] + ' ', '', 1))
                raise Erreur(f"command {nom} failed before timing: {raison}") from None
            sortie.seek(0)
            octets = sortie.read()
        secondes.append(mesure["mur"])
        phases.append(os.path.exists(fichier_phases))
        if phases[-1]:
            try:
                coureur.lire_phases(fichier_phases)
            except ValueError as e:
                raise Erreur(f"command {nom}: {e}") from None
        if same_output:
            if fichier:
                octets = ecrit(fichier, marque, nom)
            if reference is None:
                reference = octets
            elif octets != reference:
                quoi = "standard output" if same_output == "-" else same_output
                ecart = next((k for k, (x, y) in enumerate(zip(octets, reference)) if x != y),
                             min(len(octets), len(reference)))
                raise Erreur(f"{LETTRES[i]}'s {quoi} differs from A's (first at byte {ecart}; "
                             f"{len(octets)} bytes against {len(reference)})")
    return secondes, phases


def un_tour(commandes, clocked, args, hasard, fichier_phases, salle=None, registres=True):
    """Every command once, and the register witness once when `registres`,
    in an order drawn anew, between runs of the memory witness, on
    `salle`'s core (coureur.entre_temoins)."""
    courses = [(LETTRES[i], c, clocked[i]) for i, c in enumerate(commandes)]
    if registres:
        courses.append(("registres", [args.temoin, "registres"], False))
    if getattr(args, "coquille_vide", None):
        courses.append((COQUILLE, args.coquille_vide, False))
    hasard.shuffle(courses)
    preparer = {id(c): (p, LETTRES[i]) for i, (c, p) in
                enumerate(zip(commandes, getattr(args, "preparer", None) or [])) if p}

    def avant(commande):
        if id(commande) in preparer:
            lancer_annexe("--prepare", *preparer[id(commande)], getattr(args, "vers", None))
            return True
        return False
    return coureur.entre_temoins(courses, args.temoin, os.getcwd(),
                                 fichier_phases=fichier_phases, lanceur=args.lanceur,
                                 salle=salle, preparer=avant if preparer else None,
                                 execution=getattr(args, "execution", None))


def rapports_calmes(tours, drapeaux, cle, figure):
    """Runs of key `cle` that were quiet, each with its round, for the
    ratios within a round: [{"tour", figure}]."""
    return [{"tour": numero, "valeur": figure(r)}
            for numero, (t, d) in enumerate(zip(tours, drapeaux))
            for (c, r), calme in zip(t, d) if c == cle and calme]


def ratios_calmes(tours, drapeaux, cle_a, cle_b, figure):
    """B's figure over A's within each round in which both were quiet."""
    a = rapports_calmes(tours, drapeaux, cle_a, figure)
    return estimateurs.rapports_par_tour(rapports_calmes(tours, drapeaux, cle_b, figure), a,
                                         "valeur")


def tours_calmes(tours, drapeaux, nb):
    """Rounds in which every command's run was quiet: those that give every
    ratio."""
    return sum(1 for t, d in zip(tours, drapeaux)
               if sum(1 for (c, _), k in zip(t, d) if k and c in LETTRES[:nb]) == nb)


def besoin_en_tours(tours, drapeaux, nb, precision):
    """Quiet rounds in all that each command's CPU-time ratio against A
    needs to reach +-precision in CONFIANCE_PLAN of the comparisons (in
    half of them while fewer than TOURS_CALMES_MIN are in), judged from the
    quiet rounds so far by plan.tours_voulus, never fewer than
    TOURS_CALMES_MIN; None when they are too few to plan from."""
    besoin = TOURS_CALMES_MIN
    for i in range(1, nb):
        ratios = ratios_calmes(tours, drapeaux, "A", LETTRES[i], figure_de("cpu"))
        if len(ratios) < 2:
            return None
        h = precision * statistics.median(ratios)
        peu = len(ratios) < TOURS_CALMES_MIN
        besoin = max(besoin, plan.tours_voulus(ratios, h, confiance=0.5 if peu else CONFIANCE_PLAN,
                                               minimum=TOURS_CALMES_MIN))
    return besoin


class Progres:
    """One line on a terminal, written over after every round: the stage,
    the rounds done and planned, the runs set aside, B's CPU time over A's
    so far, and the time left.  Its journal clears the line first."""

    def __init__(self, flux, budget):
        self.flux, self.budget, self.montre = flux, budget, False

    def journal(self, texte):
        self.effacer()
        print(texte, file=self.flux)

    def effacer(self):
        if self.montre:
            self.flux.write("\r\x1b[K")
            self.flux.flush()
            self.montre = False

    def __call__(self, tours, besoin, ecoule, duree_tour):
        nb = sum(1 for c, _ in tours[0] if c in LETTRES) if tours else 0
        drapeaux = coureur.calmes(tours)
        calmes_ = tours_calmes(tours, drapeaux, nb)
        etape = "pilot" if len(tours) <= TOURS_PILOTE else "rounds"
        plan_ = f"{calmes_} quiet of {besoin} planned" if besoin else f"{calmes_} quiet"
        ecartes = sum(1 for t, d in zip(tours, drapeaux) for (c, _), k in zip(t, d)
                      if c in LETTRES and not k)
        reste = self.budget - ecoule
        if besoin:
            reste = min(reste, max(0, besoin - calmes_) * duree_tour)
        c = comparer_figure(tours, drapeaux, "A", "B", figure_de("cpu"), "", "")
        rapport = (f", B/A {c['ratio']:.3f}× ({c['interval'][0]:.3f}–{c['interval'][1]:.3f}, "
                   f"{100 * c['level']:.3g}%)" if c else "")
        self.flux.write(f"\r\x1b[Kcomparer: {etape}, round {len(tours)}, {plan_}, {ecartes} "
                        f"set aside{rapport}, about {reste:.0f} s left")
        self.flux.flush()
        self.montre = True


def mesurer_tout(commandes, clocked, args, temporaire, journal, faire_tour=None, horloge=None,
                 progres=None):
    """The rounds: a pilot, then as many as give the plan's count of quiet
    rounds, or as the budget holds, the plan made again from every quiet
    round when the count is reached (PLANS_MAX times); never fewer than
    --min-runs, nor more than --max-runs, exactly --runs with no plan when
    given.  Quiet is the witnesses' say alone, and the plan rests on the
    ratios' spread alone, never on where they lie: the intervals keep their
    coverage (simulated in tests/test_comparer_statistiques.py).  Returns
    (rounds, the quiet rounds the last plan asked or None, whether they were
    reached).  `faire_tour` stands in for un_tour, `horloge` for the
    budget's clock; `progres`, when given, is told of every round."""
    hasard = random.Random(args.seed)
    fichier_phases = os.path.join(temporaire, "phases.tsv") if temporaire else None
    salle = coureur.Salle(enchainer=True)
    faire_tour = faire_tour or (lambda *tour: un_tour(
        *tour, salle=salle, registres=len(tours) < TOURS_PILOTE))
    horloge = horloge or time.monotonic
    nb, tours = len(commandes), []

    def tour():
        try:
            tours.append(faire_tour(commandes, clocked, args, hasard, fichier_phases))
        except (RuntimeError, ValueError, OSError) as e:
            raise Erreur(f"round {len(tours) + 1}: {e}") from None
        if progres:
            ecoule = horloge() - debut
            progres(tours, besoin, ecoule, ecoule / len(tours))

    besoin = None
    debut = horloge()
    if getattr(args, "runs", None):
        journal(f"comparer: {args.runs} rounds, as --runs asks: no plan")
        for _ in range(args.runs):
            tour()
        return tours, None, False
    minimum, maximum = getattr(args, "min_runs", None) or 0, getattr(args, "max_runs", None)
    for _ in range(min(TOURS_PILOTE, maximum or TOURS_PILOTE)):
        tour()
    duree_tour = (horloge() - debut) / TOURS_PILOTE
    besoin = besoin_en_tours(tours, coureur.calmes(tours), nb, args.precision)
    # A pilot's few ratios may spread wide for one round's missed spell: the
    # first stage stops short of what they ask, and plans again.
    besoin = besoin and min(besoin, 2 * TOURS_CALMES_MIN)
    journal(f"comparer: pilot of {TOURS_PILOTE} rounds, {duree_tour:.2f} s each; the precision "
            f"asks " + (f"{besoin} quiet rounds" if besoin else "more quiet rounds than the "
                        "pilot had: rounds until the budget is spent"))
    plans = 0
    while ((horloge() - debut + duree_tour <= args.budget or len(tours) < minimum)
           and (maximum is None or len(tours) < maximum)):
        drapeaux = coureur.calmes(tours)
        calmes_ = tours_calmes(tours, drapeaux, nb)
        if besoin is None or (calmes_ >= besoin and plans < PLANS_MAX):
            # A few stages, each one's length from the spread alone: a rule
            # that looked at the interval after every round, to stop once
            # it seemed narrow, held the ratio less often than it said.
            nouveau = besoin_en_tours(tours, drapeaux, nb, args.precision)
            if besoin is not None and nouveau is not None:
                plans += 1
                if nouveau > besoin:
                    journal(f"comparer: after {calmes_} quiet rounds the precision asks {nouveau}")
            besoin = max(nouveau, besoin or 0) if nouveau is not None else None
        if besoin is not None and calmes_ >= besoin and len(tours) >= minimum:
            break
        tour()
    atteint = besoin is not None and tours_calmes(tours, coureur.calmes(tours), nb) >= besoin
    return tours, besoin, atteint


def figure_de(cle):
    return lambda r: r[cle]


def resumer(valeurs):
    if not valeurs:
        return None
    return {"median": statistics.median(valeurs),
            "interval": list(estimateurs.intervalle_mediane(valeurs)),
            "level": estimateurs.niveau_mediane(len(valeurs)), "runs": len(valeurs)}


def contre_a(tours, drapeaux, i, figures):
    """The i-th command's {name: {"own", "against_A" but for A}} of each
    (name, figure, word for more, for less) in `figures`."""
    cle, sortie = LETTRES[i], {}
    for nom, figure, plus, moins in figures:
        sortie[nom] = {"own": resumer([r["valeur"] for r in rapports_calmes(
            tours, drapeaux, cle, figure)])}
        if i > 0:
            sortie[nom]["against_A"] = comparer_figure(tours, drapeaux, "A", cle, figure, plus,
                                                       moins)
    return sortie


def comparer_figure(tours, drapeaux, cle_a, cle_b, figure, plus, moins):
    """B's figure against A's: {"ratio", "interval", "level", "rounds",
    "verdict"}, or None where no round holds both with A's figure above 0."""
    ratios = ratios_calmes(tours, drapeaux, cle_a, cle_b, figure)
    if not ratios:
        return None
    bornes = estimateurs.intervalle_mediane(ratios)
    niveau = estimateurs.niveau_mediane(len(ratios))
    # Over too few quiet rounds the interval holds the ratio less than 95%
    # of the time: no verdict rests on it.
    mots = {estimateurs.PLUS: plus, estimateurs.MOINS: moins,
            estimateurs.BRUIT: "within noise",
            estimateurs.INDECIS: f"cannot tell: only {len(ratios)} quiet "
                                 f"round{'s' if len(ratios) > 1 else ''}"}
    return {"ratio": statistics.median(ratios), "interval": list(bornes), "level": niveau,
            "rounds": len(ratios), "verdict": mots[estimateurs.verdict_rapport(bornes, niveau)]}


def analyser(commandes, clocked, tours, besoin, dans_le_budget, args, duree, noms=None,
             borne=None, textes=None):
    """The figures of every command against A.  `noms`: the commands' names,
    `textes`: each as it was typed (default: their words); `borne`: the
    option that stopped the rounds ("--runs", "--max-runs"), or None."""
    drapeaux = coureur.calmes(tours)
    runs = sum(1 for t in tours for c, _ in t if c in LETTRES)
    ecartes = sum(1 for t, d in zip(tours, drapeaux) for (c, _), k in zip(t, d)
                  if c in LETTRES and not k)
    temoins = {cle: resumer([r["cpu"] for t, d in zip(tours, drapeaux)
                             for (c, r), k in zip(t, d) if c == cle])
               for cle in ("memoire", "registres")}
    resultat = {"commands": [], "rounds": len(tours), "rounds_asked": besoin,
                "quiet_rounds": tours_calmes(tours, drapeaux, len(commandes)),
                "within_budget": dans_le_budget, "precision_asked": args.precision,
                "seconds": duree, "runs": runs, "runs_set_aside": ecartes,
                "witnesses": temoins}
    phases_communes = None
    for i, commande in enumerate(commandes):
        cle = LETTRES[i]
        tape = textes[i] if textes and textes[i] else texte_commande(commande)
        entree = {"key": cle, "name": noms[i] if noms and noms[i] else tape, "text": tape,
                  "command": commande, "figures": contre_a(
                      tours, drapeaux, i, [(f, figure_de(f), plus, moins)
                                           for f, _, plus, moins in FIGURES])}
        if clocked[i]:
            siennes = list(dict.fromkeys(p for t in tours for c, r in t if c == cle
                                         for p in r["phases"]))
            phases_communes = siennes if phases_communes is None else [
                p for p in phases_communes if p in siennes]
        resultat["commands"].append(entree)
    if all(clocked):
        for i, entree in enumerate(resultat["commands"]):
            entree["phases"] = contre_a(tours, drapeaux, i, [
                (p, lambda r, p=p: r["phases"].get(p, 0.0), "slower", "faster")
                for p in phases_communes])
    cpu = [e["figures"]["cpu"]["against_A"] for e in resultat["commands"][1:]]
    largeur = max(((c["interval"][1] - c["interval"][0]) / 2 / c["ratio"] if c and
                   c["level"] >= 0.95 else math.inf for c in cpu), default=math.inf)
    resultat["precision_reached"] = largeur if math.isfinite(largeur) else None
    coquille = rapports_calmes(tours, drapeaux, COQUILLE, figure_de("cpu"))
    if coquille:
        resultat["shell"] = resumer([r["valeur"] for r in coquille])
    # --runs always sets the rounds; --max-runs is named where it stopped
    # them short of the precision.
    if borne == "--runs" or (borne and not (math.isfinite(largeur)
                                            and largeur <= args.precision)):
        resultat["cut_by"] = borne
    return resultat


# -u's units: the symbol, and how many make a second.
UNITES_TEMPS = {"second": ("s", 1.0), "millisecond": ("ms", 1e3),
                "microsecond": ("µs", 1e6), "nanosecond": ("ns", 1e9)}


def chiffres(valeur):
    """Four significant digits, their trailing zeros kept for the table's
    columns, and never in exponent form: 51680000, not 5.168e+07, for a
    time in nanoseconds."""
    texte = f"{valeur:#.4g}"
    if "e" in texte:
        ordre = math.floor(math.log10(abs(valeur)))
        texte = (f"{round(valeur, 3 - ordre):.0f}" if ordre >= 4 else
                 f"{valeur:.{3 - ordre}f}")
    return texte.rstrip(".")


def colonne(f, resumes, temps=None):
    """(the unit a column of figure f is written in, or None, and the
    writer of a value without it): one unit for the column, judged from
    its largest median, that its header names; times in the unit asked
    (-u), else in milliseconds below ten seconds."""
    if f in ("cpu", "mur"):
        plus_grand = max((r["median"] for r in resumes if r), default=0.0)
        symbole, echelle = UNITES_TEMPS[temps or ("millisecond" if plus_grand < 10 else "second")]
        return symbole, lambda v: chiffres(v * echelle)
    if f == "memoire":
        return "MiB", lambda v: chiffres(v / 2 ** 20)
    return None, lambda v: f"{v:.6g}"


def unite(f, valeur, temps=None):
    """A value with its own unit."""
    symbole, ecrire = colonne(f, [{"median": valeur}], temps)
    return f"{ecrire(valeur)} {symbole}" if symbole else ecrire(valeur)


def texte_propre(f, resume, temps=None, ecrire=None):
    """A median and its interval, each with its unit, or through `ecrire`
    (colonne's writer) without it."""
    if resume is None:
        return "–"
    ecrire = ecrire or (lambda v: unite(f, v, temps))
    bas, haut = resume["interval"]
    return f"{ecrire(resume['median'])} ({ecrire(bas)}–{ecrire(haut)})"


def texte_rapport(c, court=False):
    """(a ratio with its interval, its verdict).  `court`, for a table: the
    level alone in the interval, and the verdict's first words, "cannot
    tell"; the verdict lines and the precision line say how many rounds."""
    if c is None:
        return "–", "–"
    bas, haut = c["interval"]
    niveau = ("" if c["level"] >= 0.95 else
              f", {100 * c['level']:.1f}%" + ("" if court else " interval"))
    # A bound beyond 1 never reads 1.000 beside its verdict.
    d = estimateurs.decimales_lisibles((bas, haut), 1.0, 3)
    return (f"{c['ratio']:.{d}f}× ({bas:.{d}f}–{haut:.{d}f}{niveau})",
            c["verdict"].split(":")[0] if court else c["verdict"])


def pourquoi_pas(r):
    """Why the precision asked was not reached, in parentheses, or "" when
    it was: the option that cut the plan, the budget, and the rounds the
    noisy spells took from it, or ratios that spread wider than the plan
    foresaw.  Reached, a plan cut by an option still says so."""
    coupe = r.get("cut_by")
    if r["precision_reached"] is not None and r["precision_reached"] <= r["precision_asked"]:
        return f" ({coupe} set the rounds)" if coupe else ""
    ecartes = r["rounds"] - r["quiet_rounds"]
    if coupe:
        return (f" ({coupe} cut the plan: it asked {r['rounds_asked'] or 'more'} quiet rounds, "
                f"{r['quiet_rounds']} were run)")
    if not r["within_budget"]:
        return (f" (the plan asked {r['rounds_asked'] or 'more'} quiet rounds; the budget held "
                f"{r['quiet_rounds']}" + (f", {ecartes} of its {r['rounds']} rounds set aside "
                                          "in noisy spells" if ecartes else "") + ")")
    return (f" (the plan's {r['rounds_asked']} quiet rounds were run: the ratios spread wider "
            "than their first rounds foretold)")


# ANSI colours of the verdict lines on a terminal.
COULEURS = {"slower": "31", "faster": "32", "cannot tell": "33"}


def ligne_de_verdict(e, couleur=False):
    """One command's CPU time against A, in a sentence that starts with its
    verdict: "B is 1.095× slower than A (1.079–1.099, 95%)"."""
    c = e["figures"]["cpu"]["against_A"]
    if c is None:
        return f"{e['key']}: no quiet round to compare with A"
    bas, haut = c["interval"]
    rapport, mot = c["ratio"], c["verdict"].split(":")[0]
    if mot == "faster":
        rapport, bas, haut = 1 / rapport, 1 / haut, 1 / bas
    d = estimateurs.decimales_lisibles((bas, haut), 1.0, 3)
    bornes = f"({bas:.{d}f}–{haut:.{d}f}, {100 * c['level']:.3g}%)"
    if mot in ("slower", "faster"):
        texte = f"{e['key']} is {rapport:.{d}f}× {mot} than A {bornes}"
    elif mot == "within noise":
        texte = f"{e['key']} is within noise of A: {rapport:.{d}f}× its CPU time {bornes}"
    else:
        texte = f"{e['key']} against A: {c['verdict']}, {rapport:.{d}f}× {bornes}"
    code = COULEURS.get(mot) if couleur else None
    return f"\x1b[{code}m{texte}\x1b[0m" if code else texte


def texte_de(e):
    """A command as the user typed it: a shell string as it is, words
    quoted as a shell would need them."""
    commande = e["command"]
    return e.get("text") or (commande if isinstance(commande, str) else texte_commande(commande))


def nom_de(e):
    """A command's display name: its --command-name, else its text."""
    return e.get("name") or texte_de(e)


def abrege(nom, largeur=20):
    return nom if len(nom) <= largeur else nom[:largeur - 1] + "…"


def table_des_commandes(r):
    """Each command whole, its name beside it when one was given: the
    tables below name them by key."""
    noms = any(nom_de(e) != texte_de(e) for e in r["commands"])
    en_tete = [None, "Name", "Command"] if noms else [None, "Command"]
    lignes = [[e["key"], *([nom_de(e)] if noms else []), f"`{texte_de(e)}`"]
              for e in r["commands"]]
    return pages.tableau(en_tete, lignes, "l" * len(en_tete), aligner=True)


def tables_a_deux(r, temps):
    """Two commands: one table of the figures, a column each, the unit of
    each row in its first cell; then the phases, if any, the same way."""
    a, b = r["commands"]

    def rang(titre, f, x, y):
        symbole, ecrire = colonne(f, [x["own"], y["own"]], temps)
        return [f"{titre}, {symbole}" if symbole else titre,
                texte_propre(f, x["own"], ecrire=ecrire), texte_propre(f, y["own"], ecrire=ecrire),
                *texte_rapport(y["against_A"], court=True)]
    en_tete = ["Figure", "A", "B", "B over A (95% interval)", "Verdict"]
    lignes = [rang(nom, f, a["figures"][f], b["figures"][f]) for f, nom, _, _ in FIGURES]
    figures = pages.tableau(en_tete, lignes, "lrrrl", aligner=True)
    if "phases" not in a:
        return figures, None
    lignes = [rang(p, "cpu", a["phases"][p], b["phases"][p]) for p in a["phases"]]
    return figures, pages.tableau(["Phase"] + en_tete[1:], lignes, "lrrrl", aligner=True)


def rangs_compacts(titre, f, figures, temps):
    """One figure's rows, a command a row: its title (with the column's
    unit) on the first only, the key, the median, the ratio and verdict.
    `figures`: each command's {"own", "against_A"}."""
    symbole, ecrire = colonne(f, [x["own"] for x in figures], temps)
    rangs = []
    for i, x in enumerate(figures):
        rapport, verdict = ((None, "reference") if i == 0 else
                            texte_rapport(x["against_A"], court=True))
        rangs.append([(f"{titre}, {symbole}" if symbole else titre) if i == 0 else None,
                      LETTRES[i], texte_propre(f, x["own"], ecrire=ecrire), rapport, verdict])
    return rangs


def tables_compactes(r, temps):
    """More than two commands: a row each, CPU time against A's; then
    every other figure, a row per command, the phases last."""
    commandes = r["commands"]
    tete = ["Median (95% interval)", "Over A (95% interval)", "Verdict"]
    cpu = rangs_compacts("CPU time", "cpu", [e["figures"]["cpu"] for e in commandes], temps)
    symbole = cpu[0][0].split(", ")[-1]
    cpu = [[e["key"], abrege(nom_de(e))] + rang[2:] for e, rang in zip(commandes, cpu)]
    premiere = pages.tableau([None, "Command", f"CPU time, {symbole}", *tete[1:]], cpu,
                             "llrrl", aligner=True)
    autres = [rang for f, nom, _, _ in FIGURES[1:]
              for rang in rangs_compacts(nom, f, [e["figures"][f] for e in commandes], temps)]
    reste = pages.tableau(["Figure", None, *tete], autres, "llrrl", aligner=True)
    if "phases" not in commandes[0]:
        return premiere, reste, None
    phases = [rang for p in commandes[0]["phases"]
              for rang in rangs_compacts(p, "cpu", [e["phases"][p] for e in commandes], temps)]
    return premiere, reste, pages.tableau(["Phase", None, *tete], phases, "llrrl",
                                          aligner=True)


def markdown(r, couleur=False, temps=None):
    """What comparer prints: the verdicts first, each command against A,
    then the tables and how the figures were found
    (gabarits/comparer.md.j2).  `temps`: -u's unit, or None for one
    judged from each time."""
    if len(r["commands"]) > 2:
        cpu, figures, phases = tables_compactes(r, temps)
    else:
        (figures, phases), cpu = tables_a_deux(r, temps), None
    atteinte = (f"±{100 * r['precision_reached']:.2f}%" if r["precision_reached"] is not None
                else "no 95% interval")
    temoins = r["witnesses"]
    coquille = r.get("shell")
    return pages.rendre("comparer.md.j2", dict(
        nb=len(r["commands"]), tours=r["rounds"], secondes=f"{r['seconds']:.0f}",
        verdicts=[ligne_de_verdict(e, couleur) for e in r["commands"][1:]],
        commandes=table_des_commandes(r), cpu=cpu, figures=figures, phases=phases,
        atteinte=atteinte, demandee=f"±{100 * r['precision_asked']:.2f}%",
        pourquoi=pourquoi_pas(r), ecartes=r["runs_set_aside"], runs=r["runs"],
        memoire=texte_propre("cpu", temoins["memoire"], temps),
        registres=texte_propre("cpu", temoins["registres"], temps),
        coquille=texte_propre("cpu", coquille, temps) if coquille else None))


def ecrire_atomique(chemin, ecrire):
    """Calls ecrire(path) on a temporary file beside `chemin`, then renames
    it: a failure leaves `chemin` as it was."""
    dossier = os.path.dirname(os.path.abspath(chemin))
    descripteur, temporaire = tempfile.mkstemp(dir=dossier, prefix=".comparer-")
    os.close(descripteur)
    # mkstemp's file is the owner's alone; what comparer writes is a file
    # like any other, as the umask has it.
    masque = os.umask(0)
    os.umask(masque)
    try:
        ecrire(temporaire)
        os.chmod(temporaire, 0o666 & ~masque)
        os.replace(temporaire, chemin)
    except BaseException:
        os.unlink(temporaire)
        raise


def dessiner(tours, drapeaux, commandes, chemin):
    """The chart: every run of each command and witness, and each command's
    ratios to A within the quiet rounds with its interval."""
    noms = {LETTRES[i]: f"{LETTRES[i]}: {texte_commande(c)[:40]}" for i, c in enumerate(commandes)}
    noms.update({"memoire": "temoin memoire", "registres": "temoin registres",
                 COQUILLE: "shell alone"})
    runs = {nom: [] for nom in noms.values()}
    for t, d in zip(tours, drapeaux):
        for (c, r), calme in zip(t, d):
            runs[noms[c]].append((not calme, r["cpu"]))
    rapports = {}
    for i in range(1, len(commandes)):
        c = comparer_figure(tours, drapeaux, "A", LETTRES[i], figure_de("cpu"), "", "")
        if c:
            rapports[f"{LETTRES[i]} over A"] = (
                ratios_calmes(tours, drapeaux, "A", LETTRES[i], figure_de("cpu")),
                c["ratio"], tuple(c["interval"]), c["level"])
    ecrire_atomique(chemin, lambda p: graphiques.comparaison(
        {n: v for n, v in runs.items() if v}, rapports,
        {"temoin memoire", "temoin registres", "shell alone"}, p))


def verifier_chemins(args):
    """Refuses, before anything is measured, a file that could not be
    written at the end, and two options that name one file: the last
    written would silently replace the other."""
    vus = {}
    for option, chemin in (("--chart", args.chart), ("--results", args.results),
                           ("--export-json", args.export_json), ("--export-csv", args.export_csv),
                           ("--export-markdown", args.export_markdown)):
        if not chemin:
            continue
        dossier = os.path.dirname(os.path.abspath(chemin))
        if not os.path.isdir(dossier):
            raise Erreur(f"{option}: no directory {dossier}")
        if not os.access(dossier, os.W_OK | os.X_OK):
            raise Erreur(f"{option}: cannot write in {dossier}")
        if os.path.isdir(chemin):
            raise Erreur(f"{option}: {chemin} is a directory")
        cle = os.path.realpath(chemin)
        if cle in vus:
            raise Erreur(f"{vus[cle]} and {option} name one file, {chemin}")
        vus[cle] = option


def verifier_outils(args):
    for chemin, quoi, option in ((args.temoin, "witness program", "temoin"),
                                 (args.lanceur, "launcher", "lanceur")):
        if not chemin or not os.access(chemin, os.X_OK):
            raise Erreur(f"no {quoi}: give --{option} PATH (the build's {option})")
    verifier_chemins(args)
    if args.flame:
        try:
            flammes.verifier(args.flamme, args.flame)
        except flammes.Refus as e:
            raise Erreur(str(e)) from None


def rechauffer(args, course, preparer):
    """--warmup's runs of each command, preparer(i) before each, untimed."""
    for i, commande in enumerate(course["commandes"]):
        for _ in range(args.warmup):
            preparer(i)
            try:
                coureur.executer_mesure(commande, os.getcwd(), args.vers, lanceur=args.lanceur,
                                        ignorer_statut=args.ignore_failure)
            except (RuntimeError, OSError) as e:
                raise Erreur(f"warmup of {LETTRES[i]} ({course['noms'][i]}): {e}") from None


def mesurer(args, course, temporaire, journal):
    """The commands set up, checked, warmed up, timed, cleaned up: what
    analyser and the results file take, {"commands", "names", "clocked",
    "rounds", "rounds_asked", "within_budget", "seconds", "bound"}."""
    debut = time.monotonic()
    commandes = course["commandes"]
    for i, annexe in enumerate(course["installer"]):
        if annexe:
            lancer_annexe("--setup", annexe, LETTRES[i], args.vers)

    def preparer(i):
        if course["preparer"][i]:
            lancer_annexe("--prepare", course["preparer"][i], LETTRES[i], args.vers)
    secondes, clocked = verifier(commandes, args.same_output, args.lanceur, temporaire,
                                 course["noms"], preparer, args.ignore_failure,
                                 bool(args.coquille_vide))
    # The pilot's rounds must fit: each command, the register witness, the
    # shell's start alone, and at most one memory witness a run and one more.
    temoins, _ = verifier([[args.temoin, "memoire"], [args.temoin, "registres"]]
                          + ([args.coquille_vide] if args.coquille_vide else []), None, None,
                          temporaire)
    rechauffer(args, course, preparer)
    tour_estime = sum(secondes) + sum(temoins[1:]) + (len(commandes) + len(temoins)) * temoins[0]
    if TOURS_PILOTE * tour_estime > args.budget and not args.runs:
        raise Erreur(f"a budget of {args.budget:g} s is too short for even the pilot: "
                     f"{TOURS_PILOTE} rounds of about {tour_estime:.1f} s")
    progres = (Progres(sys.stderr, args.budget)
               if sys.stderr.isatty() and not (args.quiet or args.json) else None)
    try:
        tours, besoin, dans_le_budget = mesurer_tout(
            commandes, clocked, args, temporaire, progres.journal if progres else journal,
            progres=progres)
    finally:
        if progres:
            progres.effacer()
    for i, annexe in enumerate(course["nettoyer"]):
        if annexe:
            lancer_annexe("--cleanup", annexe, LETTRES[i], args.vers)
    borne = "--runs" if args.runs else (
        "--max-runs" if args.max_runs and len(tours) >= args.max_runs and not dans_le_budget
        else None)
    return {"commands": commandes, "names": course["noms"], "texts": course["textes"],
            "clocked": clocked, "rounds": tours,
            "rounds_asked": besoin, "within_budget": dans_le_budget, "bound": borne,
            "seconds": time.monotonic() - debut}


def garder(chemin, mesure, args, resultat=None, option="--results"):
    """Every run in a results file; with `resultat`, the analysis too,
    under "measures" (--export-json).  From --from, the settings are the
    file's own."""
    textes = mesure.get("texts") or [None] * len(mesure["commands"])
    programmes = {LETTRES[i]: {"command": c, "name": mesure["names"][i], "text": textes[i],
                               "clocked": mesure["clocked"][i]}
                  for i, c in enumerate(mesure["commands"])}
    reglages = mesure.get("settings") or {
        "tool": "comparer", "precision": args.precision, "budget": args.budget,
        "seed": args.seed, "same_output": args.same_output,
        "rounds_asked": mesure["rounds_asked"], "bound": mesure["bound"],
        "within_budget": mesure["within_budget"], "seconds": mesure["seconds"]}
    try:
        resultats.ecrire(chemin, mesure["rounds"], programmes, reglages,
                         mesures=None if resultat is None else {"analysis": resultat})
    except OSError as e:
        raise Erreur(f"{option}: cannot write {chemin}: {e.strerror}") from None


# --export-csv's name and unit for each figure, as resultats.NOMS has them.
COLONNES_CSV = {"cpu": ("cpu", "_s"), "mur": ("wall", "_s"), "fautes": ("minor_faults", ""),
                "memoire": ("peak_memory", "_bytes")}


def rangs_csv(r):
    """--export-csv's rows, the header first: a command a row, and for each
    figure then each phase its median, ratio over A with its interval and
    level, and verdict; A's ratio cells empty.  Times in seconds."""
    phases = list(r["commands"][0].get("phases", {}))
    figures = [(COLONNES_CSV[f], lambda e, f=f: e["figures"][f]) for f, *_ in FIGURES]
    figures += [((f"phase_{p}", "_s"), lambda e, p=p: e["phases"][p]) for p in phases]
    en_tete = ["key", "name", "command"]
    for (nom, suffixe), _ in figures:
        en_tete += [f"{nom}_median{suffixe}", f"{nom}_ratio", f"{nom}_ratio_low",
                    f"{nom}_ratio_high", f"{nom}_ratio_level", f"{nom}_verdict"]
    rangs = [en_tete]
    for e in r["commands"]:
        rang = [e["key"], nom_de(e), texte_de(e)]
        for _, figure in figures:
            propre, c = figure(e)["own"], figure(e).get("against_A")
            rang.append("" if propre is None else repr(propre["median"]))
            rang += (["", "", "", "", ""] if c is None else
                     [repr(c["ratio"]), repr(c["interval"][0]), repr(c["interval"][1]),
                      repr(c["level"]), c["verdict"]])
        rangs.append(rang)
    return rangs


def ecrire_csv(chemin, r):
    with open(chemin, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows(rangs_csv(r))


def exporter(args, mesure, resultat):
    """--export-json, --export-csv and --export-markdown, each file written
    whole or not at all."""
    ecrits = (("--export-json", args.export_json,
               lambda p: garder(p, mesure, args, resultat, "--export-json")),
              ("--export-csv", args.export_csv, lambda p: ecrire_csv(p, resultat)),
              ("--export-markdown", args.export_markdown,
               lambda p: pathlib.Path(p).write_text(markdown(resultat, False, args.time_unit),
                                                   encoding="utf-8")))
    for option, chemin, ecrire in ecrits:
        if chemin:
            try:
                ecrire_atomique(chemin, ecrire)
            except OSError as e:
                raise Erreur(f"{option}: cannot write {chemin}: {e.strerror}") from None


def relire(chemin, args):
    """A measurement back from a results file that --results wrote; one
    from before names and bounds were kept has neither."""
    try:
        tours, programmes, reglages = resultats.lire(chemin, outil="comparer")
    except OSError as e:
        raise Erreur(f"--from: cannot read {chemin}: {e.strerror}") from None
    except resultats.Illisible as e:
        raise Erreur(f"--from: {e}") from None
    cles = [c for c in LETTRES if c in programmes]
    args.precision = reglages["precision"]
    return {"commands": [programmes[c]["command"] for c in cles],
            "names": [programmes[c].get("name") for c in cles],
            "texts": [programmes[c].get("text") for c in cles],
            "clocked": [programmes[c]["clocked"] for c in cles], "rounds": tours,
            "rounds_asked": reglages["rounds_asked"], "bound": reglages.get("bound"),
            "within_budget": reglages["within_budget"], "seconds": reglages["seconds"],
            "settings": reglages}


def preparer_course(args, argv):
    """The commands from the command line, checked that they can start;
    what the rounds need of them set on `args`: "preparer", "coquille_vide"
    (the shell alone, or None), "vers" (where the timed commands' output
    goes) and "execution" (coureur.entre_temoins's)."""
    course = les_commandes(args, argv)
    verifier_outils(args)
    if course["coquille"] and (course["chaines"] or any(
            course[c] != [None] * len(course["commandes"])
            for c in ("preparer", "installer", "nettoyer"))):
        executable(course["coquille"])
    for c in course["commandes"] if not course["chaines"] or not course["coquille"] else []:
        executable(c)
    args.preparer = [p for p in course["preparer"]]
    args.coquille_vide = (course["coquille"] + ["-c", ""]
                          if course["chaines"] and course["coquille"] else None)
    args.vers = subprocess.DEVNULL
    if args.show_output or args.output == "inherit":
        args.vers = None
    elif args.output not in (None, "null"):
        try:
            args.vers = open(args.output, "wb")
        except OSError as e:
            raise Erreur(f"--output: cannot write {args.output}: {e.strerror}") from None
    args.execution = {LETTRES[i]: {"sortie": args.vers, "ignorer_statut": args.ignore_failure}
                      for i in range(len(course["commandes"]))}
    return course


def principal(argv, sortie=sys.stdout, journal=None):
    journal = journal or (lambda texte: print(texte, file=sys.stderr))
    # The options first: --help needs no command.
    args = lire_options(argv[:argv.index("--")] if "--" in argv else argv)
    if args.depuis:
        if "--" in argv or args.chaines:
            raise Erreur("--from analyses the runs of a file again: it takes no command")
        if args.flame:
            raise Erreur("--flame records the commands: it cannot draw from --from's file")
        verifier_chemins(args)
        mesure = relire(args.depuis, args)
    else:
        course = preparer_course(args, argv)
    temporaire = tempfile.mkdtemp(prefix="comparer-")
    try:
        if not args.depuis:
            mesure = mesurer(args, course, temporaire, journal)
        commandes, tours = mesure["commands"], mesure["rounds"]
        resultat = analyser(commandes, mesure["clocked"], tours, mesure["rounds_asked"],
                            mesure["within_budget"], args, mesure["seconds"], mesure["names"],
                            mesure["bound"], mesure["texts"])
        if args.flame:
            try:
                resultat["flame"] = flammes.dessiner(commandes, LETTRES, args.flamme,
                                                     args.recordings, args.flame, temporaire,
                                                     args.seed, journal)
            except (flammes.Refus, subprocess.CalledProcessError) as e:
                raise Erreur(str(e)) from None
        if args.results:
            garder(args.results, mesure, args)
        if args.chart:
            dessiner(tours, coureur.calmes(tours), commandes, args.chart)
        exporter(args, mesure, resultat)
    finally:
        shutil.rmtree(temporaire, ignore_errors=True)
        if not args.depuis and args.vers not in (None, subprocess.DEVNULL):
            args.vers.close()
    couleur = sortie.isatty() and not os.environ.get("NO_COLOR")
    sortie.write(json.dumps(resultat, indent=1) + "\n" if args.json else
                 markdown(resultat, couleur, args.time_unit))
    return statut_de_sortie(resultat, args, journal)


def statut_de_sortie(resultat, args, journal):
    statut = 0
    if args.fail_if_slower is not None:
        for e in resultat["commands"][1:]:
            c = e["figures"]["cpu"]["against_A"]
            if c and c["interval"][0] > 1 + args.fail_if_slower:
                journal(f"comparer: {e['key']} is slower than A beyond "
                        f"{100 * args.fail_if_slower:g}%: CPU time {texte_rapport(c)[0]}")
                statut = 1
    return statut


def main():
    try:
        return principal(sys.argv[1:])
    except Erreur as e:
        print(f"comparer: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("comparer: interrupted", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
