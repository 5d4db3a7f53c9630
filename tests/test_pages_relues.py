#!/usr/bin/env python3
"""The truth table's and the walk-through's committed pages are what their
committed runs give: each written again with --from from the results file
that docs/figures keeps beside it, measuring nothing, byte for byte.

    test_pages_relues.py

A page that differs was written by other code than today's, or from other
runs than those kept; `cmake --build build --target docs` makes both
again."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

RACINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FIGURES = os.path.join(RACINE, "docs", "figures")
# (script, its results file, the options it needs, the pages it writes).
PAGES = [
    ("verite.py", "verite-resultats.json.gz", ["--sources", os.path.join(RACINE, "src")],
     ["verite.md", "verite.svg", "bruit.svg"]),
    ("parcours.py", "walkthrough-resultats.json.gz", [], ["walkthrough.md", "walkthrough.svg"]),
]


class Relues(unittest.TestCase):
    def test_each_page_is_written_again_from_its_kept_runs(self):
        for script, fichier, options, pages in PAGES:
            with self.subTest(script):
                resultats = os.path.join(FIGURES, fichier)
                self.assertTrue(os.path.exists(resultats), f"docs/figures/{fichier} is missing")
                dossier = tempfile.mkdtemp(prefix="test-pages-relues-")
                self.addCleanup(shutil.rmtree, dossier)
                debut = time.monotonic()
                r = subprocess.run([sys.executable, os.path.join(RACINE, "mesures", script),
                                    "--from", resultats, *options, dossier],
                                   capture_output=True, text=True, timeout=120, check=False)
                print(f"{script} --from: {time.monotonic() - debut:.1f} s", file=sys.stderr)
                self.assertEqual(r.returncode, 0, r.stderr)
                for page in pages:
                    self.assertTrue(filecmp.cmp(os.path.join(dossier, page),
                                                os.path.join(FIGURES, page), shallow=False),
                                    f"{page} written again from {fichier} differs from "
                                    f"docs/figures/{page}")


if __name__ == "__main__":
    unittest.main()
