"""The hot spots of banque, read from their one table, src/points_chauds.tsv
(its columns: cmake/points_chauds.cmake).

    POINTS_CHAUDS: [PointChaud], in the table's order, the walk-through's
    order of the algorithms.

Each PointChaud has the table's columns, its lists (propres, jumeaux) as
tuples and gprof as a bool.  Reading fails with a ValueError that names the
table and the line; a command that imports this module and cannot read the
table exits with that line.  Standard library only."""
import collections
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src",
                     "points_chauds.tsv")
COLONNES = ("cle", "naive", "propres", "jumeaux", "source", "phase", "gprof", "libelle",
            "description")
PointChaud = collections.namedtuple("PointChaud", COLONNES)


def lire(chemin=TABLE):
    """Every hot spot of the table at `chemin`, in its order."""
    with open(chemin, encoding="utf-8") as f:
        lignes = f.read().splitlines()
    if not lignes or tuple(lignes[0].split("\t")) != COLONNES:
        raise ValueError(f"{chemin}: the header is not {', '.join(COLONNES)}")
    points = []
    for numero, ligne in enumerate(lignes[1:], start=2):
        champs = ligne.split("\t")
        if len(champs) != len(COLONNES) or not all(champs) or champs[6] not in ("oui", "non"):
            raise ValueError(f"{chemin}:{numero}: not {len(COLONNES)} non-empty fields "
                             "with gprof oui or non")
        champs[2] = tuple(champs[2].split(","))
        champs[3] = tuple(champs[3].split(","))
        champs[6] = champs[6] == "oui"
        points.append(PointChaud(*champs))
    if len({p.cle for p in points}) != len(points):
        raise ValueError(f"{chemin}: a key stands on two lines")
    return points


try:
    POINTS_CHAUDS = lire()
except (OSError, ValueError) as e:
    sys.exit(f"points_chauds: cannot read the table of hot spots: {e}")
