#!/usr/bin/env python3
"""Each named function's share of the sampled time, callees included, as
gprof's call graph gives it.

    parts_gprof.py GPROF.TXT NOM...

GPROF.TXT is gprof's output (-b, or -b -q).  Prints one line per NOM, in
order: its "% time" as gprof writes it, to one decimal, or an empty line
when the call graph has no function of that name.  A name is matched as
nom_court gives it: "essai::nb_facons_rendre" for
"essai::nb_facons_rendre(int, int)".  Exits 1, saying why, when GPROF.TXT
cannot be read.  Standard library only.
"""
import sys

from lecteurs import lire_gprof_graphe


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1]) as f:
            parts = lire_gprof_graphe(f.read())
    except OSError as e:
        print(f"parts_gprof.py: {e}", file=sys.stderr)
        return 1
    for nom in sys.argv[2:]:
        print(f"{parts[nom]:.1f}" if nom in parts else "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
