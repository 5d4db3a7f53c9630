#!/usr/bin/env python3
"""Copies a compile database without the walk-through's programs built on
demand (banque_finition_*, banque_gprof_*): they are src/banque.cpp with
sets of macros that the steps' programs already cover, hundreds of entries
that clang-tidy would each analyse again.

    sans_a_la_demande.py ENTREE SORTIE"""
import json
import re
import sys

A_LA_DEMANDE = re.compile(r"CMakeFiles/banque_(?:finition|gprof)_[0-9]+\.dir/")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        entrees = json.load(f)
    gardees = [e for e in entrees
               if not A_LA_DEMANDE.search(e.get("command", "") + " " + e.get("output", ""))]
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump(gardees, f)
    print(f"ci: {len(gardees)} of {len(entrees)} compile commands kept for clang-tidy")


if __name__ == "__main__":
    main()
