"""The results file: every timed run of a measurement, kept, so that its
analysis and its pages can be made again without running anything.

One JSON file, self-describing: the schema's name and version, the
machine, the commit and the tool's settings ("metadata"), then the runs
grouped by program ("programs": one entry per key, its command, and its
runs in the order they ran).  Each run says its round and its position in
the round, its core, CPU and wall time, page faults, peak memory, the phase
times of a clocked program, the witness runs on either side of it, and
whether it was quiet or set aside, and why.  The witnesses are programs of
the file like any other, under their own keys.

    ecrire(chemin, tours, programmes, reglages)   a measurement to a file
    lire(chemin) -> (tours, programmes, reglages) the same rounds back

Rounds are the runner's (coureur.py): lists of (key, run).  A run's own
figures come back as the runner gave them; what the file adds (round,
position, witnesses, quiet) is derived from the rounds, and is there for
the reader, not read back.  Standard library only."""
import datetime
import json
import os
import platform
import subprocess

import coureur

SCHEMA = "banque-resultats"
VERSION = 1
# The runner's figures, under the names the file gives them.
NOMS = {"cpu": "cpu_s", "mur": "wall_s", "fautes": "minor_faults",
        "fautes_majeures": "major_faults", "memoire": "peak_memory_bytes", "coeur": "core",
        "phases": "phases_s", "lecture": "clock_read_s", "executable": "executable"}
RUNS_INVERSES = {v: k for k, v in NOMS.items()}


class Illisible(ValueError):
    """A file that is not a results file this code can read."""


def machine():
    """What the runs ran on: host, processor, cores, kernel, Python."""
    modele = ""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            modele = next((ligne.split(":", 1)[1].strip() for ligne in f
                           if ligne.startswith("model name")), "")
    except OSError:
        pass
    return {"host": platform.node(), "processor": modele, "cores": os.cpu_count(),
            "cores_allowed": len(os.sched_getaffinity(0)), "kernel": platform.release(),
            "python": platform.python_version()}


def commit(dossier):
    """The commit checked out in `dossier`, "+" when the tree has changes,
    or None outside a git work tree."""
    try:
        tete = subprocess.run(["git", "-C", dossier, "rev-parse", "HEAD"], capture_output=True,
                              text=True, check=True).stdout.strip()
        sale = subprocess.run(["git", "-C", dossier, "status", "--porcelain", "-uno"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None
    return tete + ("+" if sale else "")


def pourquoi_ecarte(tour, drapeaux, i):
    """Why run i of the round was set aside, from its witnesses."""
    if tour[i][0] == "memoire":
        return "this witness ran slow"
    cotes = [c for c, j in (("before", i - 1), ("after", i + 1)) if not drapeaux[j]]
    return "the witness " + " and ".join(cotes) + " ran slow"


def run_du_fichier(tour, drapeaux, numero, i):
    cle, r = tour[i]
    run = {"round": numero, "position": i}
    run.update({NOMS.get(k, k): v for k, v in r.items()})
    if cle != "memoire":
        run["witness_before_cpu_s"] = tour[i - 1][1]["cpu"] if i > 0 else None
        run["witness_after_cpu_s"] = tour[i + 1][1]["cpu"] if i + 1 < len(tour) else None
    run["quiet"] = drapeaux[i]
    if not drapeaux[i]:
        run["set_aside_because"] = pourquoi_ecarte(tour, drapeaux, i)
    return run


def ecrire(chemin, tours, programmes, reglages, source=None):
    """Writes the rounds to `chemin`.  `programmes`: {key: {"command": [...],
    ...}} for the measured programs; the witnesses' keys need none.
    `reglages`: the tool and what it was asked (JSON-able).  `source`: the
    tree whose commit the file names (default: this module's)."""
    drapeaux = coureur.calmes(tours)
    groupes = {cle: dict(programmes.get(cle, {}), key=cle, runs=[]) for t in tours
               for cle, _ in t}
    for numero, (tour, d) in enumerate(zip(tours, drapeaux), 1):
        for i, (cle, _) in enumerate(tour):
            groupes[cle]["runs"].append(run_du_fichier(tour, d, numero, i))
    source = source or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    contenu = {"schema": SCHEMA, "version": VERSION,
               "metadata": {"date": datetime.datetime.now(datetime.timezone.utc).isoformat(
                   timespec="seconds"), "machine": machine(), "commit": commit(source),
                   "settings": reglages},
               "programs": list(groupes.values())}
    temporaire = chemin + ".partiel"
    with open(temporaire, "w", encoding="utf-8") as f:
        json.dump(contenu, f, indent=1)
        f.write("\n")
    os.replace(temporaire, chemin)


def verifier_entete(contenu, chemin):
    if not isinstance(contenu, dict) or contenu.get("schema") != SCHEMA:
        raise Illisible(f"{chemin} is not a results file (no \"schema\": \"{SCHEMA}\")")
    if contenu.get("version") != VERSION:
        raise Illisible(f"{chemin} is a results file of version {contenu.get('version')}; "
                        f"this code reads version {VERSION}")


def lire(chemin):
    """(rounds, {key: the program's entry without its runs}, settings) from
    a file ecrire wrote.  Raises Illisible, naming the file, when it is not
    one, and OSError when it cannot be read."""
    try:
        with open(chemin, encoding="utf-8") as f:
            contenu = json.load(f)
    except (json.JSONDecodeError, UnicodeDecodeError) as e:
        raise Illisible(f"{chemin} is not JSON: {e}") from None
    verifier_entete(contenu, chemin)
    places = {}
    programmes = {}
    try:
        for p in contenu["programs"]:
            programmes[p["key"]] = {k: v for k, v in p.items() if k != "runs"}
            for run in p["runs"]:
                figures = {RUNS_INVERSES[k]: v for k, v in run.items() if k in RUNS_INVERSES}
                places[(run["round"], run["position"])] = (p["key"], figures)
    except (KeyError, TypeError) as e:
        raise Illisible(f"{chemin}: a program or run lacks {e}") from None
    tours = {}
    for (numero, position), course in sorted(places.items()):
        if position != len(tours.setdefault(numero, [])):
            raise Illisible(f"{chemin}: round {numero} lacks the run at position "
                            f"{len(tours[numero])}")
        tours[numero].append(course)
    if sorted(tours) != list(range(1, len(tours) + 1)):
        raise Illisible(f"{chemin}: rounds are missing")
    return [tours[n] for n in sorted(tours)], programmes, contenu["metadata"].get("settings", {})
