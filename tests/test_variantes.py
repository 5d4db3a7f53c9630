#!/usr/bin/env python3
"""The programs built on demand (mesures/variantes.py): the same machine
code as the same program declared; asked for again, nothing is configured
or built again; a program that cannot be had fails in one line that says
why.

    test_variantes.py DOSSIER DECLARE JUMEAU PROGRAMME...

DOSSIER is the build's folder of those programs, where JUMEAU and
PROGRAMME... are built already (the fixture variantes_construites); the
build declares DECLARE with the options of JUMEAU."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

MESURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "mesures")
sys.path.insert(0, MESURES)
import variantes  # noqa: E402

DOSSIER, DECLARE, JUMEAU, NOMS = None, None, None, []


def code(programme):
    """The instructions of .text, without the file's name."""
    r = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-j", ".text", programme],
                       capture_output=True, text=True, check=True)
    return r.stdout.split("\n", 3)[3]


def copie(cible, catalogue, remplacer=("^$", "")):
    """A folder of programs built on demand like DOSSIER, with its own
    catalogue and its settings edited by `remplacer`, (pattern, what
    re.sub puts in its place)."""
    with open(os.path.join(DOSSIER, "reglages.txt")) as f:
        reglages = re.sub(remplacer[0], remplacer[1], f.read(), flags=re.M)
    with open(os.path.join(cible, "reglages.txt"), "w") as f:
        f.write(reglages)
    with open(os.path.join(cible, "catalogue.tsv"), "w") as f:
        f.write("programme\toptions\n" + catalogue)
    return cible


class Variantes(unittest.TestCase):
    @unittest.skipUnless(shutil.which("objdump"), "objdump (binutils) is missing")
    def test_built_on_demand_it_is_the_program_the_build_declares(self):
        jumeau = os.path.join(DOSSIER, JUMEAU)
        self.assertTrue(code(jumeau) == code(DECLARE),
                        f"{JUMEAU} and {os.path.basename(DECLARE)}, built with the same options, "
                        "differ in their machine code")

    def test_asked_again_nothing_is_configured_or_built_again(self):
        noms = [JUMEAU] + NOMS
        chemins = [os.path.join(DOSSIER, n) for n in noms]
        avant = {c: os.stat(c).st_mtime_ns for c in chemins}
        with mock.patch.object(variantes.subprocess, "run", wraps=subprocess.run) as run:
            obtenus = variantes.construire(DOSSIER, list(reversed(noms)), travaux=2)
        self.assertEqual(obtenus, list(reversed(chemins)))
        commandes = [appel.args[0][:2] for appel in run.call_args_list]
        self.assertEqual(commandes, [["cmake", "--build"]],
                         "the same programs, asked for in another order, were configured again")
        refaits = [os.path.basename(c) for c in chemins if os.stat(c).st_mtime_ns != avant[c]]
        self.assertEqual(refaits, [], "programs built already were built again")

    def test_each_failure_is_one_line_that_says_why(self):
        cas = [
            ("a program the catalogue does not list", lambda _d: DOSSIER, ["banque_absent"],
             r"not in .*/catalogue\.tsv: banque_absent"),
            ("a folder the build never wrote", lambda d: d, ["banque_finition_1"],
             r"no list of the programs built on demand at .*/catalogue\.tsv: configure the build first"),
            ("a compiler that is not there",
             # The compiler's cache type is FILEPATH where CMake found it,
             # STRING where the command line named it (the clang build).
             lambda d: copie(d, "banque_x\tHORLOGE\n", (r"^-DCMAKE_CXX_COMPILER:(\w+)=",
                                                        r"-DCMAKE_CXX_COMPILER:\1=/absent/")),
             ["banque_x"], r"cannot configure the programs built on demand: CMake Error .*: The CMAKE_CXX_COMPILER:"
                           r" /absent/\S+ is not a full path to an existing compiler tool\."
                           r" \(the whole output: .*/construction\.log\)"),
            ("a program that does not compile", lambda d: copie(d, "banque_casse\tREMPLISSAGE x\n"),
             ["banque_casse"], r"cannot build banque_casse: .*[Ee]rror: .*"
                               r" \(the whole output: .*/construction\.log\)"),
        ]
        for nom, dossier, noms, message in cas:
            with self.subTest(nom), tempfile.TemporaryDirectory() as d:
                r = subprocess.run([sys.executable, os.path.join(MESURES, "variantes.py"), "--travaux",
                                    "2", dossier(d), *noms], capture_output=True, text=True,
                                   timeout=240, check=False)
                self.assertNotEqual(r.returncode, 0, nom)
                self.assertEqual(r.stdout, "", nom)
                self.assertRegex(r.stderr, "^variantes: FAILED: " + message + "\n$", nom)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: test_variantes.py DOSSIER DECLARE JUMEAU PROGRAMME...")
    DOSSIER, DECLARE, JUMEAU, NOMS = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    unittest.main(argv=sys.argv[:1])
