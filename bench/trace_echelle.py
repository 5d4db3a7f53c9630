#!/usr/bin/env python3
"""Turns Google Benchmark's JSON output into a log-log plot of time against
size, naive against fast, one panel per analysis, drawn with gnuplot.

    trace_echelle.py bench.json OUTPUT_DIR
"""
import json
import math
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

# Seconds per unit of Google Benchmark's time units.
UNITES = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def croissance(ordre, n, appels):
    """The fitted order's shape at size n, as Google Benchmark reports it; a
    custom order (change-making's calls) is the count the run measured."""
    formes = {"(1)": 1.0, "lgN": math.log2(n), "N": n, "NlgN": n * math.log2(n),
              "N^2": n ** 2, "N^3": n ** 3}
    if ordre == "f(N)":
        return appels
    return formes.get(ordre)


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
            # The coefficient is in its own time unit, the runs in theirs.
            ajustements[famille.removesuffix("_BigO")] = (
                r.get("big_o", ""), r.get("real_coefficient", 0.0) * UNITES[r["time_unit"]])
            continue
        if r.get("run_type") == "aggregate":
            continue
        taille = int(nom.split("/")[1])
        series.setdefault(famille, []).append(
            (taille, r["real_time"] * UNITES[r["time_unit"]] / UNITES["us"], r.get("appels")))

    os.makedirs(dossier, exist_ok=True)
    panneaux = []
    for analyse in TITRES:
        courbes = []
        for version in ("naif", "rapide"):
            famille = f"{analyse}_{version}"
            if famille not in series:
                continue
            ordre, coefficient = ajustements.get(famille, ("", 0.0))
            chemin = os.path.join(dossier, f"{famille}.dat")
            with open(chemin, "w", encoding="utf-8") as f:
                for taille, temps, appels in sorted(series[famille]):
                    forme = croissance(ordre, taille, appels)
                    ajuste = "?" if forme is None else coefficient * forme / UNITES["us"]
                    f.write(f"{taille} {temps} {ajuste}\n")
            libelle = "naive" if version == "naif" else "fast"
            if ordre == "f(N)":
                ordre = "calls"
            courbes.append((chemin, libelle, ordre, 1 if version == "naif" else 2))
        if courbes:
            panneaux.append((TITRES[analyse], courbes))

    script = [
        "set terminal svg size 1200,1080 dynamic font 'Helvetica,11'",
        f"set output '{os.path.join(dossier, 'scaling.svg')}'",
        "set logscale xy",
        "set format y '10^{%L}'",
        # Below the panel, so that no curve runs under the key.
        "set key below left Left reverse maxrows 2 samplen 3",
        "set grid",
        "set multiplot layout 3,3 title 'Time of one run (microseconds) against size, log-log; "
        "dashed: the fitted order'",
    ]
    for titre, courbes in panneaux:
        script.append(f"set title '{titre}'")
        traces = []
        for chemin, libelle, ordre, couleur in courbes:
            traces.append(f"'{chemin}' using 1:2 with linespoints lw 2 pt 7 ps 0.6 lc {couleur} "
                          f"title '{libelle}'")
            if ordre:
                traces.append(f"'{chemin}' using 1:3 with lines lw 1.5 dt 2 lc {couleur} "
                              f"title '{libelle}, fit {ordre}'")
        script.append("plot " + ", ".join(traces))
    script.append("unset multiplot")
    chemin_script = os.path.join(dossier, "scaling.gp")
    with open(chemin_script, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")

    for famille, (ordre, _) in sorted(ajustements.items()):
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
