#!/usr/bin/env python3
"""The tests that CTest skipped, each with the reason it printed, read from
CTest's JUnit file (ctest --output-junit).  A test that is skipped must say
why: one that gives no reason is named, and the exit status is 1.

    sautes.py JUNIT_XML

The reason is the line under GoogleTest's "file:line: Skipped", or else the
first line of the test's output that says "skip"."""
import re
import sys
import xml.etree.ElementTree as ET


def raison(sortie):
    """Why the test says it was skipped, or None."""
    lignes = [ligne.strip() for ligne in sortie.splitlines()]
    for i, ligne in enumerate(lignes):
        if re.search(r":\d+: Skipped$", ligne):
            suite = lignes[i + 1] if i + 1 < len(lignes) else ""
            return suite if suite and not suite.startswith("[") else None
    return next((ligne for ligne in lignes if re.search(r"skip", ligne, re.I)
                 and not ligne.startswith("[  SKIPPED ]")), None)


def sautes(junit):
    """(name, reason or None) of every skipped test, in the file's order."""
    for cas in ET.parse(junit).getroot().iter("testcase"):
        if cas.find("skipped") is not None:
            sortie = cas.find("system-out")
            yield cas.get("name"), raison(sortie.text or "" if sortie is not None else "")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    liste = list(sautes(sys.argv[1]))
    if not liste:
        print("verifier: no test skipped")
        return 0
    print(f"verifier: {len(liste)} tests skipped:")
    for nom, pourquoi in liste:
        print(f"  {nom}: {pourquoi or 'SKIPPED WITHOUT A REASON'}")
    muets = [nom for nom, pourquoi in liste if not pourquoi]
    if muets:
        print(f"verifier: FAILED: skipped without saying why: {', '.join(muets)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
