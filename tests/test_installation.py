#!/usr/bin/env python3
"""comparer as `cmake --install` leaves it: installed in a temporary prefix,
the prefix then moved, and run from PATH in a directory of its own, with
nothing of the source or build trees on any path.  The manual pages must
be there, each naming every option that the program's --help lists.

    test_installation.py CMAKE BUILD SOURCE VERSION PAGES

PAGES: "1" when the build wrote the manual pages (help2man found), else
"0"."""
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE = BUILD = SOURCE = VERSION = None
PAGES = False
PROGRAMMES = ("comparer", "flamme", "graphe_appels")


def installer(prefixe, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefixe], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def options_de_l_aide(aide):
    """The options that --help lists: the names that open its option lines
    (indented by at most four spaces), not those its descriptions cite."""
    noms = set()
    for ligne in aide.splitlines():
        m = re.match(r" {1,4}(-\S.*)", ligne)
        if m:
            noms.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", m.group(1).split("  ")[0]))
    return noms


def options_de_la_page(page):
    """The options that a manual page's OPTIONS section lists: the names in
    the tag of each of its paragraphs (help2man's .TP, or .HP where the
    description starts on the next line), roff markup removed; None without
    such a section."""
    m = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S)
    if not m:
        return None
    etiquettes = re.findall(r"^\.[TH]P\n(.*)$", m.group(1), re.M)
    texte = re.sub(r"\\f[BIRP]", "", "\n".join(etiquettes)).replace("\\-", "-")
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", texte))


class Installe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dossier = tempfile.mkdtemp(prefix="installation-")
        installe = os.path.join(cls.dossier, "installe")
        installer(installe)
        # Moved after installing: the launcher must find its files from
        # where it lies, not from the prefix it was installed for.
        cls.prefixe = os.path.join(cls.dossier, "deplace")
        os.rename(installe, cls.prefixe)
        cls.ailleurs = os.path.join(cls.dossier, "ailleurs")
        os.mkdir(cls.ailleurs)
        cls.env = {"PATH": os.path.join(cls.prefixe, "bin") + ":/usr/bin:/bin",
                   "HOME": cls.ailleurs, "LC_ALL": "C"}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dossier, ignore_errors=True)

    def lancer(self, *arguments):
        return subprocess.run(arguments, cwd=self.ailleurs, env=self.env, capture_output=True,
                              text=True, timeout=120)

    def test_nothing_installed_names_the_source_or_build_tree(self):
        """The launcher, the modules and the pages; not the programs, whose
        debugging information names the directory they were compiled in."""
        arbres = (os.path.realpath(SOURCE), os.path.realpath(BUILD))
        for racine, _, fichiers in os.walk(self.prefixe):
            for nom in fichiers:
                chemin = os.path.join(racine, nom)
                with open(chemin, "rb") as f:
                    contenu = f.read()
                if contenu.startswith(b"\x7fELF"):
                    continue
                nommes = [a for a in arbres if a.encode() in contenu]
                self.assertEqual(nommes, [],
                                 f"{os.path.relpath(chemin, self.prefixe)} names {nommes}")

    def test_version_and_help_from_path(self):
        r = self.lancer("comparer", "--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, f"comparer (banque) {VERSION}\n", ""))
        r = self.lancer("comparer", "--help")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.startswith("usage: comparer [OPTION]..."), r.stdout[:200])
        for programme in ("flamme", "graphe_appels"):
            r = self.lancer(programme, "--version")
            self.assertEqual((r.returncode, r.stdout), (0, f"{programme} (banque) {VERSION}\n"))

    def test_the_modules_all_come_from_the_prefix(self):
        """comparer.py and every module it imports, at once or later, that
        is not Python's own: each must be a file of the installed prefix."""
        modules = os.path.join(self.prefixe, "share", "banque")
        code = ("import json, sys, modulefinder\n"
                "sys.path[0] = sys.argv[1]\n"
                "import comparer\n"
                "f = modulefinder.ModuleFinder(sys.path)\n"
                "f.run_script(comparer.__file__)\n"
                "print(json.dumps({'loaded': {n: getattr(m, '__file__', None) or ''"
                " for n, m in sys.modules.items()}, 'missing': sorted(f.badmodules)}))\n")
        r = subprocess.run(["python3", "-B", "-E", "-s", "-c", code, modules], cwd=self.ailleurs,
                           env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        vus = json.loads(r.stdout)
        propres = {n for n in list(vus["loaded"]) + vus["missing"]
                   if os.path.exists(os.path.join(SOURCE, "mesures", n + ".py"))}
        self.assertEqual(sorted(propres - set(vus["loaded"])), [],
                         "modules of mesures/ that comparer imports but the prefix lacks")
        arbres = (os.path.realpath(SOURCE) + "/", os.path.realpath(BUILD) + "/")
        for nom, chemin in vus["loaded"].items():
            reel = os.path.realpath(chemin) if chemin else ""
            self.assertFalse(reel.startswith(arbres), f"module {nom} loaded from {chemin}")
            if nom in propres:
                self.assertEqual(os.path.dirname(reel), os.path.realpath(modules),
                                 f"module {nom} loaded from {chemin}, not from the prefix")

    def test_a_short_comparison(self):
        donnees = os.path.join(self.ailleurs, "donnees.txt")
        with open(donnees, "w") as f:
            f.write("".join(f"ligne {i} {i * i}\n" for i in range(20000)))
        r = self.lancer("comparer", "--budget", "3", "--json", "--",
                        "gzip", "-1", "-c", donnees, "--", "gzip", "-9", "-c", donnees)
        self.assertEqual(r.returncode, 0, r.stderr)
        resultat = json.loads(r.stdout)
        self.assertEqual([c["key"] for c in resultat["commands"]], ["A", "B"])
        # No ratio only where a noisy spell set every round aside: a figure
        # is not what this test asks.
        self.assertIn("against_A", resultat["commands"][1]["figures"]["cpu"], r.stdout)
        self.assertEqual(os.listdir(self.ailleurs), ["donnees.txt"])

    def test_manual_pages_name_every_option(self):
        if not PAGES:
            self.skipTest("no manual pages: help2man was not found when configuring")
        for programme in PROGRAMMES:
            with self.subTest(programme):
                chemin = os.path.join(self.prefixe, "share", "man", "man1", programme + ".1.gz")
                self.assertTrue(os.path.isfile(chemin), f"no manual page {chemin}")
                with gzip.open(chemin, "rt", encoding="utf-8") as f:
                    page = f.read()
                aide = options_de_l_aide(self.lancer(programme, "--help").stdout)
                if not aide:
                    continue
                dans_la_page = options_de_la_page(page)
                self.assertIsNotNone(dans_la_page, f"{programme}.1 has no OPTIONS section")
                self.assertEqual(sorted(aide - dans_la_page), [],
                                 f"options of {programme} --help missing from {programme}.1")


class Destdir(unittest.TestCase):
    def test_destdir_stages_under_the_prefix(self):
        with tempfile.TemporaryDirectory(prefix="destdir-") as dossier:
            installer("/usr", destdir=dossier)
            self.assertEqual(os.listdir(dossier), ["usr"])
            r = subprocess.run([os.path.join(dossier, "usr", "bin", "comparer"), "--version"],
                               capture_output=True, text=True, timeout=60)
            self.assertEqual((r.returncode, r.stdout), (0, f"comparer (banque) {VERSION}\n"))


if __name__ == "__main__":
    CMAKE, BUILD, SOURCE, VERSION, pages = sys.argv[1:6]
    PAGES = pages == "1"
    del sys.argv[1:6]
    unittest.main()
