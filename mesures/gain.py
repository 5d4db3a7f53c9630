#!/usr/bin/env python3
"""One program's gain over another in CPU time, with its interval.

    gain.py AVANT APRES [--tours N]

Runs both N times (default 11), interleaved in an order drawn anew each
round, each run's CPU time (user + system) from the kernel's accounting of
the finished process.  Prints each program's median CPU time with its sign
test's 95% interval, then APRES against AVANT: the median over the rounds of
AVANT's time over APRES's, with the sign test's interval, "faster" or
"slower" when that interval lies on one side of 1 and "within noise" when it
holds 1, the verdict comparer gives (estimateurs.verdict_rapport).  A
ratio within a round cancels what a noisy spell does to both runs.  With
fewer than 6 rounds the interval holds less than 95%, says so, and the
verdict is "cannot tell".  Standard library only."""
import argparse
import os
import shutil
import sys
import tempfile

import parcours


class Arguments(argparse.ArgumentParser):
    def error(self, message):
        # One line, as every other failure.
        print(f"gain: {message} ({self.format_usage().strip()})", file=sys.stderr)
        sys.exit(2)


def main():
    arguments = Arguments(prog="gain.py", description=__doc__.split("\n\n")[0])
    arguments.add_argument("avant")
    arguments.add_argument("apres")
    arguments.add_argument("--tours", type=int, default=11, help="interleaved rounds (default 11)")
    args = arguments.parse_args()
    if args.tours < 2:
        print("gain: at least 2 rounds", file=sys.stderr)
        return 2
    avant, apres = os.path.abspath(args.avant), os.path.abspath(args.apres)
    racine = tempfile.mkdtemp(prefix="banque-gain-")
    try:
        runs = parcours.chronometrer({avant: args.tours, apres: args.tours}, racine)
    except parcours.Echec as e:
        print(f"gain: cannot time the programs: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"gain: cannot run {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(racine, ignore_errors=True)
    nom_avant, nom_apres = os.path.basename(avant), os.path.basename(apres)
    largeur = max(len(nom_avant), len(nom_apres)) + 1
    for nom, programme in ((nom_avant, avant), (nom_apres, apres)):
        print(f"  {nom + ':':<{largeur}} {parcours.texte_mesure(runs[programme])} CPU, median of "
              f"{len(runs[programme])} runs")
    changement = parcours.changement(runs[avant], runs[apres])
    print(f"  {nom_apres} against {nom_avant}: {parcours.texte_changement(changement)}, "
          f"the median of the ratios of CPU time within {args.tours} interleaved rounds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
