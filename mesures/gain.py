#!/usr/bin/env python3
"""One program's gain over another in CPU time, with its interval.

    gain.py AVANT APRES [--tours N] [--temoin TEMOIN]

Runs both N times (default 11), interleaved in an order drawn anew each
round, each run alone on one core between runs of the memory witness, as
comparer runs them (coureur.entre_temoins); each run's CPU time (user +
system) from the kernel's accounting of the finished process.  A round in
which a witness beside either run ran slow is set aside: a noisy spell,
judged by the witnesses alone.  Prints each program's median CPU time over
the quiet rounds with its sign test's interval, then APRES against AVANT:
the median over the quiet rounds of AVANT's time over APRES's, with the
sign test's interval, "faster" or "slower" when that interval lies on one
side of 1 and "within noise" when it holds 1, the verdict comparer gives
(estimateurs.verdict_rapport).  With fewer than 6 quiet rounds the
interval holds less than 95%, says so, and the verdict is "cannot tell".
TEMOIN: the build's witness program (default: temoin beside AVANT).
Standard library only."""
import argparse
import os
import shutil
import sys
import tempfile

import coureur
import parcours


class Arguments(argparse.ArgumentParser):
    def error(self, message):
        # One line, as every other failure.
        print(f"gain: {message} ({self.format_usage().strip()})", file=sys.stderr)
        sys.exit(2)


def rondes(avant, apres, tours, temoin, racine):
    """{program: [run]} of the rounds in which both runs were quiet, each
    run saying its round, and the number of rounds set aside: the
    walk-through's runner (parcours.chronometrer)."""
    tous = parcours.runs_des_rondes(parcours.chronometrer({avant: tours, apres: tours}, temoin,
                                                          racine, coureur.Salle()))
    calmes = set.intersection(*({r["tour"] for r in tous[p] if r["calme"]} for p in tous
                                if p != "memoire"))
    return {p: [r for r in tous[p] if r["tour"] in calmes] for p in (avant, apres)}, \
        tours - len(calmes)


def main():
    arguments = Arguments(prog="gain.py", description=__doc__.split("\n\n")[0])
    arguments.add_argument("avant")
    arguments.add_argument("apres")
    arguments.add_argument("--tours", type=int, default=11, help="interleaved rounds (default 11)")
    arguments.add_argument("--temoin", help="the witness program (default: temoin beside AVANT)")
    args = arguments.parse_args()
    if args.tours < 2:
        print("gain: at least 2 rounds", file=sys.stderr)
        return 2
    avant, apres = os.path.abspath(args.avant), os.path.abspath(args.apres)
    temoin = args.temoin or os.path.join(os.path.dirname(avant), "temoin")
    if not os.access(temoin, os.X_OK):
        print(f"gain: no witness program at {temoin}: give --temoin PATH (the build's temoin)",
              file=sys.stderr)
        return 2
    racine = tempfile.mkdtemp(prefix="banque-gain-")
    try:
        runs, ecartes = rondes(avant, apres, args.tours, os.path.abspath(temoin), racine)
    except parcours.Echec as e:
        print(f"gain: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(racine, ignore_errors=True)
    if not runs[avant]:
        print(f"gain: every one of the {args.tours} rounds was set aside in a noisy spell: "
              "run it again", file=sys.stderr)
        return 1
    afficher(avant, apres, runs, ecartes)
    return 0


def afficher(avant, apres, runs, ecartes):
    nom_avant, nom_apres = os.path.basename(avant), os.path.basename(apres)
    largeur = max(len(nom_avant), len(nom_apres)) + 1
    for nom, programme in ((nom_avant, avant), (nom_apres, apres)):
        print(f"  {nom + ':':<{largeur}} {parcours.texte_mesure(runs[programme])} CPU, median of "
              f"{len(runs[programme])} runs")
    changement = parcours.changement(runs[avant], runs[apres])
    ecartes_texte = f" ({ecartes} set aside in noisy spells)" if ecartes else ""
    print(f"  {nom_apres} against {nom_avant}: {parcours.texte_changement(changement)}, "
          f"the median of the ratios of CPU time within {len(runs[avant])} interleaved "
          f"quiet rounds{ecartes_texte}")


if __name__ == "__main__":
    sys.exit(main())
