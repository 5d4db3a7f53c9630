#!/usr/bin/env python3
"""Turns Google Benchmark's JSON output into a log-log plot of time against
size, naive against fast, one panel per analysis, drawn with gnuplot.

    trace_echelle.py bench.json OUTPUT_DIR
"""
import json
import os
import shutil
import subprocess
import sys

TITRES = {
    "recherche": "lookup by id (n lookups, n records)",
    "clients": "distinct clients (all distinct)",
    "totaux": "totals per client",
    "periode": "best period (days)",
    "paires": "opposite pairs",
    "rendre": "change-making (amount)",
    "rapport": "report append (lines)",
}


def main():
    source, dossier = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        resultats = json.load(f)["benchmarks"]

    series = {}
    ajustements = {}
    for r in resultats:
        nom = r["name"]
        famille = nom.split("/")[0]
        if r.get("aggregate_name") == "BigO":
            ajustements[famille.removesuffix("_BigO")] = r.get("big_o", "")
            continue
        if r.get("run_type") == "aggregate":
            continue
        taille = int(nom.split("/")[1])
        series.setdefault(famille, []).append((taille, r["real_time"]))

    os.makedirs(dossier, exist_ok=True)
    panneaux = []
    for analyse in TITRES:
        courbes = []
        for version in ("naif", "rapide"):
            famille = f"{analyse}_{version}"
            if famille not in series:
                continue
            chemin = os.path.join(dossier, f"{famille}.dat")
            with open(chemin, "w", encoding="utf-8") as f:
                for taille, temps in sorted(series[famille]):
                    f.write(f"{taille} {temps}\n")
            libelle = ("naive" if version == "naif" else "fast")
            ordre = ajustements.get(famille, "")
            if ordre == "f(N)":
                ordre = "calls"
            if ordre:
                libelle += f", fit {ordre}"
            courbes.append((chemin, libelle, 1 if version == "naif" else 2))
        if courbes:
            panneaux.append((TITRES[analyse], courbes))

    script = [
        "set terminal svg size 1200,900 dynamic font 'Helvetica,11'",
        f"set output '{os.path.join(dossier, 'scaling.svg')}'",
        "set logscale xy",
        "set format y '10^{%L}'",
        "set key top left",
        "set grid",
        "set multiplot layout 3,3 title 'Time of one run (microseconds) against size, log-log'",
    ]
    for titre, courbes in panneaux:
        script.append(f"set title '{titre}'")
        traces = ", ".join(
            f"'{chemin}' using 1:2 with linespoints lw 2 lc {couleur} title '{libelle}'"
            for chemin, libelle, couleur in courbes)
        script.append("plot " + traces)
    script.append("unset multiplot")
    chemin_script = os.path.join(dossier, "scaling.gp")
    with open(chemin_script, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")

    for famille, ordre in sorted(ajustements.items()):
        print(f"{famille:18} fitted {ordre}")
    if shutil.which("gnuplot") is None:
        print("plot: gnuplot is not installed (apt-get install gnuplot-nox); "
              f"data and script are in {dossier}")
        return 0
    subprocess.run(["gnuplot", chemin_script], check=True)
    print(f"plot: {os.path.join(dossier, 'scaling.svg')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
