#!/usr/bin/env python3
"""The generated pages' table writer and template loader (mesures/pages.py)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesures"))
import jinja2  # noqa: E402
import pages  # noqa: E402


class Tableau(unittest.TestCase):
    CAS = [
        ("one alignment of each", ["a", "b", "c"], [["1", "2", "3"]], "lrc",
         "| a | b | c |\n|---|---:|:---:|\n| 1 | 2 | 3 |"),
        ("a blank cell against an empty one", ["a", None, "c"], [[None, "", 0]], "lll",
         "| a | | c |\n|---|---|---|\n| |  | 0 |"),
        ("a bar in a cell", ["a"], [["x|y"]], "l", "| a |\n|---|\n| x\\|y |"),
        ("no rows", ["a", "b"], [], "rl", "| a | b |\n|---:|---|"),
    ]
    REFUS = [
        ("a row too short", ["a", "b"], [["1"]], "ll", "a row of 1 cells under 2 columns"),
        ("a row too long", ["a"], [["1", "2"]], "l", "a row of 2 cells under 1 columns"),
        ("an alignment short", ["a", "b"], [], "l", "1 alignments for 2 columns"),
        ("a cell on two lines", ["a"], [["x\ny"]], "l", "a cell on more than one line"),
    ]

    def test_what_it_writes(self):
        for nom, en_tete, lignes, alignements, attendu in self.CAS:
            with self.subTest(nom):
                self.assertEqual(pages.tableau(en_tete, lignes, alignements), attendu)

    def test_what_it_refuses(self):
        for nom, en_tete, lignes, alignements, message in self.REFUS:
            with self.subTest(nom):
                with self.assertRaisesRegex(ValueError, message):
                    pages.tableau(en_tete, lignes, alignements)

    def test_a_template_calls_it(self):
        texte = pages.environnement().from_string(
            '{{ tableau(["a"], lignes, "r") }}').render(lignes=[[1], [2]])
        self.assertEqual(texte, "| a |\n|---:|\n| 1 |\n| 2 |")


class Gabarits(unittest.TestCase):
    def test_a_missing_value_fails_loudly(self):
        environnement = pages.environnement()
        for nom, texte in (("printed", "{{ absent }}"), ("tested", "{% if absent %}x{% endif %}"),
                           ("a field of a value", "{{ present.absent }}")):
            with self.subTest(nom):
                with self.assertRaisesRegex(jinja2.UndefinedError, "absent",
                                            msg=f"{nom}: a value not given renders silently"):
                    environnement.from_string(texte).render(present={})

    def test_the_walk_through_s_template_names_what_it_lacks(self):
        with self.assertRaises(jinja2.UndefinedError):
            pages.rendre("walkthrough.md.j2", {})

    def test_a_paragraph_on_one_line(self):
        self.assertEqual(pages.une_ligne("The first\n  line, wrapped;\n\nthe end.\n"),
                         "The first line, wrapped; the end.\n")


if __name__ == "__main__":
    unittest.main()
