#!/usr/bin/env python3
"""What comparer shows while it measures: one progress line on a terminal,
written over after each round, that a journal line clears first; run on
the simulated machine (machine_comparer.py), nothing run for real."""
import io
import os
import random
import re
import sys
import unittest

ICI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, ICI)
sys.path.insert(0, os.path.join(ICI, "..", "mesures"))
import comparer  # noqa: E402
import machine_comparer  # noqa: E402


class Progres(unittest.TestCase):
    def test_each_round_rewrites_one_line_and_the_journal_clears_it(self):
        m = machine_comparer.Machine(random.Random(3), 1.05, False)
        args = type("Args", (), dict(seed=3, precision=0.01, budget=20.0))()
        flux = io.StringIO()
        progres = comparer.Progres(flux, args.budget)
        tours, _, _ = comparer.mesurer_tout([["a"], ["b"]], [False, False], args, None,
                                            progres.journal, faire_tour=m.un_tour,
                                            horloge=m.monotonic, progres=progres)
        progres.effacer()
        ecrit = flux.getvalue()
        etats = [e for e in ecrit.split("\r\x1b[K") if e]
        self.assertEqual(sum(1 for e in etats if e.startswith("comparer: pilot, round")),
                         comparer.TOURS_PILOTE, "one progress line per pilot round")
        dernier = [e for e in etats if e.startswith("comparer: rounds, round")][-1]
        self.assertRegex(dernier, rf"^comparer: rounds, round {len(tours)}, \d+ quiet of \d+ "
                                  r"planned, \d+ set aside, B/A 1\.\d{3}× \(1\.\d{3}–1\.\d{3}, "
                                  r"95%\), about \d+ s left$")
        journal = [e for e in etats if "\n" in e]
        self.assertTrue(journal and journal[0].startswith("comparer: pilot of 5 rounds"), journal)
        for e in journal:
            self.assertTrue(e.endswith("\n") and e.count("\n") == 1,
                            f"a journal line runs into a progress line: {e!r}")
        self.assertTrue(ecrit.endswith("\r\x1b[K"), "the progress line is cleared at the end")

if __name__ == "__main__":
    unittest.main()
