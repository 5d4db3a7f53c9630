#!/usr/bin/env python3
"""What verifier.sh prints of the skipped tests (tests/sautes.py): each
one's reason, and a failure for one that gives none."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sautes  # noqa: E402

GTEST = """[ RUN      ] Flamme.ShowsTheHotSpots
/src/tests/test_flamme_programme.cpp:222: Skipped
perf is not installed (apt-get install linux-perf)

[  SKIPPED ] Flamme.ShowsTheHotSpots (0 ms)
"""
GTEST_MUET = """[ RUN      ] Piles.X
/src/tests/test_flamme.cpp:219: Skipped

[  SKIPPED ] Piles.X (0 ms)
[  SKIPPED ] 1 test, listed below:
"""


def junit(*cas):
    corps = "".join(
        f'<testcase name="{nom}" status="{"notrun" if saute else "run"}">'
        + ('<skipped message="SKIP_RETURN_CODE=77"/>' if saute else "")
        + f"<system-out>{sortie}</system-out></testcase>"
        for nom, saute, sortie in cas)
    return f'<?xml version="1.0"?><testsuite tests="{len(cas)}">{corps}</testsuite>'


class Raison(unittest.TestCase):
    def test_the_reason_is_found_in_each_kind_of_output(self):
        cas = [
            (GTEST, "perf is not installed (apt-get install linux-perf)"),
            (GTEST_MUET, None),
            ("skipped: no Chromium at /usr/bin/chromium (apt-get install chromium)\n",
             "skipped: no Chromium at /usr/bin/chromium (apt-get install chromium)"),
            ("flame how-to: Skipped: perf is not installed\n", "flame how-to: Skipped: perf is not installed"),
            ("Segmentation fault\n", None),
            ("", None),
        ]
        for sortie, attendue in cas:
            with self.subTest(sortie=sortie):
                self.assertEqual(sautes.raison(sortie), attendue)


class Liste(unittest.TestCase):
    def lancer(self, texte):
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(texte)
        self.addCleanup(os.remove, f.name)
        sys.argv = ["sautes.py", f.name]
        sortie = io.StringIO()
        with contextlib.redirect_stdout(sortie):
            statut = sautes.main()
        return statut, sortie.getvalue()

    def test_only_skipped_tests_are_listed_with_their_reasons(self):
        statut, sortie = self.lancer(junit(("flamme", True, GTEST), ("liens", False, "skip nothing"),
                                           ("navigateur", True, "skipped: node is not installed\n")))
        self.assertEqual(statut, 0, sortie)
        self.assertIn("2 tests skipped", sortie)
        self.assertIn("flamme: perf is not installed", sortie)
        self.assertIn("navigateur: skipped: node is not installed", sortie)
        self.assertNotIn("liens", sortie)

    def test_a_skip_without_a_reason_fails_and_is_named(self):
        statut, sortie = self.lancer(junit(("flamme_rendu", True, GTEST_MUET),
                                           ("navigateur", True, "skipped: node is not installed\n")))
        self.assertEqual(statut, 1, sortie)
        self.assertIn("skipped without saying why: flamme_rendu", sortie)

    def test_no_skip_says_so(self):
        statut, sortie = self.lancer(junit(("liens", False, "")))
        self.assertEqual((statut, sortie.strip()), (0, "verifier: no test skipped"))


if __name__ == "__main__":
    unittest.main()
