#!/usr/bin/env python3
"""No function of the measuring lab (mesures/*.py) is longer than
LONGUEUR_MAX lines, nested functions and methods included, but the few
still to be split that EXCEPTIONS names."""
import ast
import glob
import os
import unittest

MESURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures")

# Lines from `def` to the function's last, its docstring included.
LONGUEUR_MAX = 80
# Still to be split; every other function of mesures/ keeps to LONGUEUR_MAX.
EXCEPTIONS = set()


def longueurs(source):
    """(qualified name, lines) of every function of a module's source."""
    trouvees = []

    def visiter(noeud, prefixe):
        for enfant in ast.iter_child_nodes(noeud):
            if isinstance(enfant, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                nom = prefixe + enfant.name
                if not isinstance(enfant, ast.ClassDef):
                    trouvees.append((nom, enfant.end_lineno - enfant.lineno + 1))
                visiter(enfant, nom + ".")
            else:
                visiter(enfant, prefixe)

    visiter(ast.parse(source), "")
    return trouvees


class FonctionsCourtes(unittest.TestCase):
    def test_the_walker_finds_nested_functions_and_methods(self):
        source = "def f():\n    def g():\n        pass\n    return g\n\n\nclass C:\n    def m(self):\n        pass\n"
        self.assertEqual(longueurs(source), [("f", 4), ("f.g", 2), ("C.m", 2)])

    def test_no_function_of_mesures_is_longer_than_the_limit(self):
        chemins = sorted(glob.glob(os.path.join(MESURES, "*.py")))
        self.assertTrue(chemins, f"no module in {MESURES}")
        trop = []
        for chemin in chemins:
            with open(chemin) as f:
                source = f.read()
            fichier = os.path.basename(chemin)
            trop += [f"mesures/{fichier}: {nom} is {n} lines long"
                     for nom, n in longueurs(source)
                     if n > LONGUEUR_MAX and (fichier, nom) not in EXCEPTIONS]
        self.assertEqual(trop, [], f"functions over {LONGUEUR_MAX} lines: split them")


if __name__ == "__main__":
    unittest.main()
