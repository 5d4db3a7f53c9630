#!/usr/bin/env python3
"""Each profile target's script where its tool is missing or refuses: it
exits with a failure and says why in one line, with what to do, and never
prints a failure beside exit status 0.  perf's refusal is a stand-in perf
that answers as the kernel does at kernel.perf_event_paranoid 2 to a
recording that asks for more than the user's part of each stack; a missing
tool is a PATH that holds every command of the machine but that one.

    test_refus_profils.py BANQUE BANQUE_PROF GRAPHE_APPELS FLAMME"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ICI = os.path.dirname(os.path.abspath(__file__))
# Run from the project's root by relative paths, as a user types them: the
# scripts change directory before they call each other.
RACINE = os.path.dirname(ICI)
PROFIL = os.path.join("mesures", "profil.sh")
FLAMMES = os.path.join("mesures", "flammes.py")
PROGRAMMES = {}

PERF_REFUSE = """#!/bin/sh
[ "$1" = record ] || exec {vrai} "$@"
echo "Error:" >&2
echo "Access to performance monitoring and observability operations is limited." >&2
exit 255
"""


class Refus(unittest.TestCase):
    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="refus-")
        self.addCleanup(shutil.rmtree, self.dossier)

    def chemin_sans(self, *absents, perf_refuse=False):
        """A PATH with every command of this one but `absents`, and perf
        replaced by one that refuses every recording."""
        bin_ = os.path.join(self.dossier, "bin")
        os.makedirs(bin_, exist_ok=True)
        for repertoire in os.environ["PATH"].split(os.pathsep):
            if not os.path.isdir(repertoire):
                continue
            for nom in os.listdir(repertoire):
                cible = os.path.join(bin_, nom)
                if nom not in absents and not os.path.lexists(cible):
                    os.symlink(os.path.join(repertoire, nom), cible)
        if perf_refuse:
            faux = os.path.join(bin_, "perf")
            vrai = shutil.which("perf") or "false"
            if os.path.lexists(faux):
                os.remove(faux)
            with open(faux, "w") as f:
                f.write(PERF_REFUSE.replace("{vrai}", vrai))
            os.chmod(faux, 0o755)
        return bin_

    def test_each_target_fails_with_one_line(self):
        p = PROGRAMMES
        sortie = os.path.join(self.dossier, "sortie")
        # (target, command, commands taken away, perf refusing, the line's
        # start, what it says to do)
        cas = [
            ("profile-perf", ["sh", PROFIL, "perf", p["banque"], sortie], ["perf"], False,
             "profile-perf: perf is not installed", "apt-get install linux-perf"),
            ("profile-perf", ["sh", PROFIL, "perf", p["banque"], sortie], [], True,
             "profile-perf: perf cannot record call stacks here", "profile-callgrind"),
            ("profile-flame", ["sh", PROFIL, "flamme", p["flamme"], sortie, p["banque"]], [], True,
             "profile-flame: perf cannot record call stacks here", "sysctl kernel.perf_event_paranoid"),
            ("profile-flame-essai", [sys.executable, FLAMMES, "--flamme", p["flamme"], sortie,
                                     p["banque"], p["banque"]], [], True,
             "flame: perf cannot record call stacks here", "profile-callgrind"),
            ("profile-callgrind", ["sh", PROFIL, "callgrind", p["banque"], sortie], ["valgrind"],
             False, "profile-callgrind: valgrind is not installed", "apt-get install valgrind"),
            ("profile", ["sh", PROFIL, "gprof", p["banque_prof"], p["graphe_appels"], sortie],
             ["dot"], False, "profile: the call graph is not drawn", "apt-get install graphviz"),
        ]
        for cible, commande, absents, refuse, debut, remede in cas:
            with self.subTest(cible=cible, absents=absents, perf_refuse=refuse):
                env = dict(os.environ, PATH=self.chemin_sans(*absents, perf_refuse=refuse))
                fin = subprocess.run(commande, env=env, cwd=RACINE, capture_output=True, text=True,
                                     timeout=120, check=False)
                shutil.rmtree(os.path.join(self.dossier, "bin"))
                lignes = fin.stderr.strip().splitlines()
                self.assertNotEqual(fin.returncode, 0, f"{cible} exited 0:\n{fin.stdout}{fin.stderr}")
                self.assertEqual(len(lignes), 1, f"{cible} did not say why in one line:\n{fin.stderr}")
                self.assertTrue(lignes[0].startswith(debut), lignes[0])
                self.assertIn(remede, lignes[0])


if __name__ == "__main__":
    noms = ("banque", "banque_prof", "graphe_appels", "flamme")
    PROGRAMMES.update(zip(noms, map(os.path.abspath, sys.argv[1:5])))
    unittest.main(argv=sys.argv[:1] + sys.argv[5:])
