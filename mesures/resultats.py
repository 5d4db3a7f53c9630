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

A measurement that found more than times (the profiles of a truth table)
keeps the rest under "measures".

Rounds are the runner's (coureur.py): lists of (key, run).  A run's own
figures come back as the runner gave them; what the file adds (round,
position, witnesses, quiet) is derived from the rounds, and is there for
the reader, not read back.  Standard library only."""
import datetime
import gzip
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
# What the file says of a run beside the runner's figures, for its reader.
DERIVES = {"round", "position", "witness_before_cpu_s", "witness_after_cpu_s", "quiet",
           "set_aside_because"}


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


def pourquoi_ecarte(tours, drapeaux, cotes, n, i):
    """Why run i of round n was set aside, from its witnesses."""
    if tours[n][i][0] == "memoire":
        return "this witness ran slow"
    if cotes[1] is None:
        return "no witness ran after it"
    return "the witness " + " and ".join(
        nom for nom, v in zip(("before", "after"), cotes)
        if v is not None and not drapeaux[v[0]][v[1]]) + " ran slow"


def run_du_fichier(tours, drapeaux, cotes, n, i):
    cle, r = tours[n][i]
    run = {"round": n + 1, "position": i}
    run.update({NOMS.get(k, k): v for k, v in r.items()})
    if cle != "memoire":
        for nom, v in zip(("witness_before_cpu_s", "witness_after_cpu_s"), cotes):
            run[nom] = tours[v[0]][v[1]][1]["cpu"] if v is not None else None
    run["quiet"] = drapeaux[n][i]
    if not drapeaux[n][i]:
        run["set_aside_because"] = pourquoi_ecarte(tours, drapeaux, cotes, n, i)
    return run


def ecrire(chemin, tours, programmes, reglages, source=None, mesures=None):
    """Writes the rounds to `chemin`.  `programmes`: {key: {"command": [...],
    ...}} for the measured programs; the witnesses' keys need none.
    `reglages`: the tool and what it was asked (JSON-able).  `source`: the
    tree whose commit the file names (default: this module's).  `mesures`:
    what else the measurement found (profiles, counts), kept under
    "measures" as it was: tuples, sets, bytes and keys other than strings
    come back as they went (encoder below)."""
    drapeaux, voisins = coureur.calmes(tours), coureur.voisins(tours)
    groupes = {cle: dict(programmes.get(cle, {}), key=cle, runs=[]) for t in tours
               for cle, _ in t}
    for n, tour in enumerate(tours):
        for i, (cle, _) in enumerate(tour):
            groupes[cle]["runs"].append(run_du_fichier(tours, drapeaux, voisins[n][i], n, i))
    ecrire_fichier(chemin, list(groupes.values()), reglages, source, mesures)


def ecrire_runs(chemin, runs, programmes, reglages, source=None, mesures=None):
    """As ecrire, for a measurement that keeps each program's runs apart
    rather than in rounds of witnesses: `runs`, {key: [run]}."""
    groupes = [dict(programmes.get(cle, {}), key=cle,
                    runs=[{NOMS.get(k, k): v for k, v in r.items()} for r in liste])
               for cle, liste in runs.items()]
    ecrire_fichier(chemin, groupes, reglages, source, mesures)


def ecrire_fichier(chemin, groupes, reglages, source, mesures):
    source = source or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    contenu = {"schema": SCHEMA, "version": VERSION,
               "metadata": {"date": datetime.datetime.now(datetime.timezone.utc).isoformat(
                   timespec="seconds"), "machine": machine(), "commit": commit(source),
                   "settings": reglages},
               "programs": groupes}
    if mesures is not None:
        contenu["measures"] = encoder(mesures)
    temporaire = chemin + ".partiel"
    with ouvrir(temporaire, "w") as f:
        json.dump(contenu, f, indent=None if chemin.endswith(".gz") else 1)
        f.write("\n")
    os.replace(temporaire, chemin)


def ouvrir(chemin, mode):
    """A results file, compressed when its name ends in .gz."""
    if chemin.endswith(".gz") or chemin.endswith(".gz.partiel"):
        return gzip.open(chemin, mode + "t", encoding="utf-8")
    return open(chemin, mode, encoding="utf-8")


def encoder(valeur):
    """`valeur` as JSON can hold it, every type JSON lacks tagged."""
    if isinstance(valeur, dict):
        if all(isinstance(k, str) for k in valeur):
            return {k: encoder(v) for k, v in valeur.items()}
        return {"__items__": [[encoder(k), encoder(v)] for k, v in valeur.items()]}
    if isinstance(valeur, tuple):
        return {"__tuple__": [encoder(v) for v in valeur]}
    if isinstance(valeur, (set, frozenset)):
        return {"__set__": [encoder(v) for v in sorted(valeur, key=repr)],
                "frozen": isinstance(valeur, frozenset)}
    if isinstance(valeur, bytes):
        return {"__bytes__": valeur.decode("latin-1")}
    if isinstance(valeur, list):
        return [encoder(v) for v in valeur]
    return valeur


def decoder(valeur):
    """What encoder was given."""
    if isinstance(valeur, list):
        return [decoder(v) for v in valeur]
    if not isinstance(valeur, dict):
        return valeur
    if "__items__" in valeur:
        return {cle_figee(decoder(k)): decoder(v) for k, v in valeur["__items__"]}
    if "__tuple__" in valeur:
        return tuple(decoder(v) for v in valeur["__tuple__"])
    if "__set__" in valeur:
        elements = [cle_figee(decoder(v)) for v in valeur["__set__"]]
        return frozenset(elements) if valeur["frozen"] else set(elements)
    if "__bytes__" in valeur:
        return valeur["__bytes__"].encode("latin-1")
    return {k: decoder(v) for k, v in valeur.items()}


def cle_figee(valeur):
    return tuple(valeur) if isinstance(valeur, list) else valeur


def verifier_entete(contenu, chemin):
    if not isinstance(contenu, dict) or contenu.get("schema") != SCHEMA:
        raise Illisible(f"{chemin} is not a results file (no \"schema\": \"{SCHEMA}\")")
    if contenu.get("version") != VERSION:
        raise Illisible(f"{chemin} is a results file of version {contenu.get('version')}; "
                        f"this code reads version {VERSION}")


def charger(chemin):
    try:
        with ouvrir(chemin, "r") as f:
            contenu = json.load(f)
    except (json.JSONDecodeError, UnicodeDecodeError, EOFError, gzip.BadGzipFile) as e:
        raise Illisible(f"{chemin} is not JSON: {e}") from None
    verifier_entete(contenu, chemin)
    return contenu


def runs_du_fichier(contenu, chemin):
    """({key: [run, as the runner gave it]}, {key: entry without runs})."""
    runs, programmes = {}, {}
    try:
        for p in contenu["programs"]:
            programmes[p["key"]] = {k: v for k, v in p.items() if k != "runs"}
            runs[p["key"]] = [{RUNS_INVERSES.get(k, k): v for k, v in run.items()
                               if k not in DERIVES} for run in p["runs"]]
    except (KeyError, TypeError) as e:
        raise Illisible(f"{chemin}: a program or run lacks {e}") from None
    return runs, programmes


def suite(contenu, chemin, avec_mesures, outil, *lu):
    reglages = contenu["metadata"].get("settings", {})
    if outil is not None and reglages.get("tool") != outil:
        raise Illisible(f"{chemin} holds the runs of {reglages.get('tool')}, not {outil}'s")
    lu += (reglages,)
    if avec_mesures:
        if "measures" not in contenu:
            raise Illisible(f"{chemin} keeps the runs only, not what else was measured")
        lu += (decoder(contenu["measures"]),)
    return lu


def lire_runs(chemin, avec_mesures=False, outil=None):
    """({key: [run]}, programmes, settings[, measures]) from a file that
    ecrire_runs (or ecrire) wrote; raises as lire does."""
    contenu = charger(chemin)
    return suite(contenu, chemin, avec_mesures, outil, *runs_du_fichier(contenu, chemin))


def lire(chemin, avec_mesures=False, outil=None):
    """(rounds, {key: the program's entry without its runs}, settings) from
    a file ecrire wrote, and its measures as a fourth when `avec_mesures`.
    Raises Illisible, naming the file, when it is not one, or not one of
    `outil` ("tool" in the settings) when given, and OSError when it cannot
    be read."""
    contenu = charger(chemin)
    runs, programmes = runs_du_fichier(contenu, chemin)
    places = {}
    for p in contenu["programs"]:
        for run, course in zip(p["runs"], runs[p["key"]]):
            manque = next((k for k in ("round", "position") if k not in run), None)
            if manque:
                raise Illisible(f"{chemin}: a program or run lacks '{manque}'")
            places[(run["round"], run["position"])] = (p["key"], course)
    tours = {}
    for (numero, position), course in sorted(places.items()):
        if position != len(tours.setdefault(numero, [])):
            raise Illisible(f"{chemin}: round {numero} lacks the run at position "
                            f"{len(tours[numero])}")
        tours[numero].append(course)
    if sorted(tours) != list(range(1, len(tours) + 1)):
        raise Illisible(f"{chemin}: rounds are missing")
    return suite(contenu, chemin, avec_mesures, outil, [tours[n] for n in sorted(tours)],
                 programmes)
