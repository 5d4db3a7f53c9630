#!/usr/bin/env python3
"""Follows docs/tutorial.md on a copy of the source tree: runs every ```sh
block in order and writes every ```cpp block marked with
"<!-- tutorial: PATH -->" to PATH, as the reader is told to.  A block marked
"<!-- tutorial: needs perf -->" is skipped, with the reason, where perf
can record nothing at all; where perf records but not as the page does, the
test fails.  A block that installs packages is never run.  Then checks what
the page says the commands show: the fingerprint, the files they write,
which function each tool puts first, that the check accepts both of the
page's versions, and that nothing is left outside build/ but what the page
lists.  Never a time or a share: those are the reader's to see.

    tutoriel.py SOURCE_DIR WORK_DIR"""

import pathlib
import re
import shutil
import subprocess
import sys
import time

DELAI = 600  # seconds for one block of commands
SAUTE = 77  # CTest's SKIP_RETURN_CODE
INSTALLE = re.compile(r"\bapt(?:-get)?\s+install\b|verifier\.sh\b[^\n]*--install-only")
EMPREINTE = "ff68d260a7a58441"
POINTS_CHAUDS = ("nb_facons_rendre", "nb_paires_opposees", "rechercher_par_id", "ajouter_ligne",
                 "longueur", "meilleure_periode", "total_par_client", "nb_clients_distincts",
                 "total_par_jour", "trier_par_montant")


def etapes(page):
    """("sh", commands, needs_perf) and ("fichier", path, text) in the page's
    order."""
    cible = None
    perf = False
    bloc = None
    for ligne in page.splitlines(keepends=True):
        if bloc is None:
            if ligne.startswith("<!-- tutorial: needs perf -->"):
                perf = True
                continue
            m = re.match(r"<!-- tutorial: (\S+) -->", ligne)
            if m:
                cible = m.group(1)
            m = re.match(r"```(\w*)", ligne)
            if m:
                bloc = (m.group(1), [])
            continue
        if ligne.startswith("```"):
            langue, lignes = bloc
            if langue == "sh":
                yield ("sh", "".join(lignes), perf)
            elif cible is not None:
                yield ("fichier", cible, "".join(lignes))
            cible = None
            perf = False
            bloc = None
        else:
            bloc[1].append(ligne)


def perf_empeche(source):
    """(why, records_at_all): why perf cannot record here as the page's
    commands and targets do, or None when it can; and whether it records
    anything at all (samples without call stacks)."""
    fin = subprocess.run(["sh", str(source / "mesures" / "profil.sh"), "perf-possible"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=60, check=False)
    if fin.returncode == 0:
        return None, True
    lignes = fin.stdout.strip().splitlines()
    raison = lignes[0] if lignes else f"profil.sh perf-possible exited with status {fin.returncode}"
    simple = shutil.which("perf") is not None and subprocess.run(
        ["perf", "record", "-q", "-e", "cpu-clock", "-o", "/dev/null", "--", "true"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False).returncode == 0
    return raison, simple


# What the page says its commands leave outside build/: the report of step
# 1's run, the exercises it has the reader rewrite, and Python's caches of
# the measuring scripts.
LAISSES = re.compile(r"^(?:rapport\.txt|exercices/[^/]+|mesures/__pycache__/[^/]+)$")


def fichiers_hors_build(arbre):
    """{relative path: (size, mtime)} of every file outside build/."""
    vus = {}
    for chemin in arbre.rglob("*"):
        relatif = chemin.relative_to(arbre)
        if relatif.parts[0] != "build" and chemin.is_file():
            etat = chemin.stat()
            vus[relatif.as_posix()] = (etat.st_size, etat.st_mtime_ns)
    return vus


def premier_du_profil_plat(gprof):
    """The function on the first line of gprof's flat profile, without its
    parameters."""
    dans_le_profil = False
    for ligne in gprof.splitlines():
        if re.match(r"^ +time +seconds +seconds", ligne):
            dans_le_profil = True
        elif dans_le_profil:
            m = re.match(r"^ *[0-9.]+ +[0-9.]+ +[0-9.]+ +(?:[0-9]+ +[0-9.]+ +[0-9.]+ +)?([^(]+)",
                         ligne)
            return m.group(1).strip() if m else None
    return None


def naifs_appeles(gprof):
    """The naive pair scan and recursion, where gprof's flat profile gives
    them a call count: calls are exact, and the rewritten ones make none."""
    return sorted({m.group(1) for m in re.finditer(
        r"^ *[0-9.]+ +[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9.]+ +[0-9.]+ +"
        r"(nb_paires_opposees|nb_facons_rendre)\(", gprof, re.M)})


def premier_de_perf(rapport):
    """The function with the largest self share in perf's report (children,
    self, symbol)."""
    lignes = re.findall(r"^ +[0-9.]+% +([0-9.]+)% +\[\.\] +(\S.*?)\s+-\s+-", rapport, re.M)
    return max(lignes, key=lambda l: float(l[0]))[1] if lignes else None


def cadres(svg):
    """(name, samples, title) of every frame of a flame graph."""
    for m in re.finditer(r"<title>([^<]*?) \(([0-9][^a-z]*) samples?([^<]*)</title>", svg):
        yield m.group(1), int(re.sub(r"[^0-9]", "", m.group(2))), m.group(0)


def premier_de_flamme(svg):
    """The hot spot with the most samples in a flame graph."""
    echantillons = {}
    for nom, n, _ in cadres(svg):
        if nom in POINTS_CHAUDS:
            echantillons[nom] = echantillons.get(nom, 0) + n
    return max(echantillons, key=echantillons.get) if echantillons else None


def recursion_perdue(svg):
    """Whether a differential graph shows the recursion lost: listed as gone
    since the first profile, or its frames' share down."""
    gone = re.search(r"Gone since the first (?:profile|recordings):[^<]*\bnb_facons_rendre\b", svg)
    baisses = [t for nom, _, t in cadres(svg) if nom == "nb_facons_rendre"]
    return bool(gone) or (bool(baisses) and all("; -" in t for t in baisses))


def main():
    source = pathlib.Path(sys.argv[1])
    copie = pathlib.Path(sys.argv[2]) / "arbre"
    shutil.rmtree(copie, ignore_errors=True)
    shutil.copytree(source, copie, ignore=shutil.ignore_patterns("build*", ".git", "Testing"))
    if shutil.which("dot") is None:
        # Step 1 installs Graphviz with the profilers; the profile target of
        # step 2 draws its call graph with it, and fails without it.
        print("tutorial: skipped: Graphviz's dot is not installed, which the page's step 1 "
              "installs (./verifier.sh --profilers)")
        return SAUTE
    empeche, perf_enregistre = perf_empeche(source)
    if empeche and perf_enregistre:
        print(f"FAILED: perf records here, but not the call stacks that the page's commands and "
              f"targets record: {empeche}")
        return 1
    avant = fichiers_hors_build(copie)
    if empeche:
        print(f"tutorial: perf cannot record here ({empeche}): the blocks marked as needing "
              "perf, and what they show, are skipped", flush=True)
    sorties = []  # (commands, output) of every block run
    fichiers = 0
    sautes = 0
    for etape in etapes((source / "docs" / "tutorial.md").read_text(encoding="utf-8")):
        if etape[0] == "fichier":
            (copie / etape[1]).write_text(etape[2], encoding="utf-8")
            print(f"tutorial: wrote {etape[1]}", flush=True)
            fichiers += 1
            continue
        if etape[2] and empeche:
            print(f"tutorial: SKIPPED, perf cannot record here: $ {etape[1].strip()}", flush=True)
            sautes += 1
            continue
        if INSTALLE.search(etape[1]):
            # A test never changes the machine it runs on: what is missing
            # is the skips' business.
            print(f"tutorial: not run, it installs packages: $ {etape[1].strip()}", flush=True)
            continue
        print(f"tutorial: $ {etape[1].strip()}", flush=True)
        debut = time.monotonic()
        fin = subprocess.run(["bash", "-euo", "pipefail", "-c", etape[1]], cwd=copie,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=DELAI, check=False)
        print(fin.stdout, flush=True)
        print(f"tutorial: exit status {fin.returncode} after {time.monotonic() - debut:.0f} s",
              flush=True)
        if fin.returncode != 0:
            print(f"FAILED: the tutorial's command exited with status {fin.returncode}:\n"
                  f"{etape[1]}")
            return 1
        sorties.append((etape[1], fin.stdout))
    if fichiers == 0 or not sorties:
        print("FAILED: the tutorial has no file to write or no command to run")
        return 1

    echecs = []

    def sorties_de(fragment, besoin_perf=False):
        """The outputs of the blocks whose commands hold `fragment`; a
        failure when the page runs none (unless perf was skipped)."""
        trouvees = [s for c, s in sorties if fragment in c]
        if not trouvees and not (besoin_perf and empeche):
            echecs.append(f"the page no longer runs `{fragment}`")
        return trouvees

    def fichier(chemin):
        """The text of a file the page's commands wrote, or None, noted as a
        failure."""
        f = copie / chemin
        if not f.is_file() or f.stat().st_size == 0:
            echecs.append(f"{chemin} was not written")
            return None
        return f.read_text(encoding="utf-8", errors="replace")

    # 1. The program's summary.
    for s in sorties_de("./build/banque\n"):
        if not re.search(rf"^Empreinte +: {EMPREINTE}$", s, re.M):
            echecs.append(f"./build/banque did not print the fingerprint {EMPREINTE}")

    # 2. gprof's pick.
    sorties_de("--target profile\n")
    gprof = fichier("build/profile/gprof.txt")
    if gprof is not None:
        # At -O0 both scans make about 450 million steps; which leads depends
        # on the processor's price of a step, as the page says.
        premier = premier_du_profil_plat(gprof)
        if premier not in ("nb_paires_opposees", "rechercher_par_id"):
            echecs.append(f"gprof's flat profile puts {premier} first, where the page says "
                          "one of the two scans, nb_paires_opposees or rechercher_par_id")

    # 3. perf's pick and the flame graph's.
    if not empeche:
        sorties_de("--target profile-perf", True)
        rapport = fichier("build/profile/perf/perf.txt")
        if rapport is not None:
            premier = premier_de_perf(rapport)
            if premier != "nb_facons_rendre":
                echecs.append(f"perf's report puts {premier} first by self time, where the page "
                              "says nb_facons_rendre")
        sorties_de("--target profile-flame\n", True)
        for svg in ("banque.svg", "banque_prof-merged.svg"):
            fichier(f"build/profile/flame/{svg}")
        fusion = fichier("build/profile/flame/banque-merged.svg")
        if fusion is not None:
            premier = premier_de_flamme(fusion)
            if premier != "nb_facons_rendre":
                echecs.append(f"banque-merged.svg's widest hot spot is {premier}, where the "
                              "page says nb_facons_rendre")

    # 4. The measurement's pick.
    for s in sorties_de("--target truth-quick"):
        m = re.search(r"^truth: the hottest, by the run's own clock: (\S+)$", s, re.M)
        if not m or m.group(1) != "nb_facons_rendre":
            echecs.append("truth-quick named " + (m.group(1) if m else "no hottest function") +
                          ", where the page says nb_facons_rendre")

    # 5. Both versions accepted, and neither naive function called after them.
    essais = sorties_de("--target essai\n")
    if len(essais) != 2:
        echecs.append(f"the page runs the check {len(essais)} times, not twice (one per fix)")
    for k, s in enumerate(essais, 1):
        if "essai: accepted" not in s:
            echecs.append(f"the check did not accept the page's version, at its run {k}")
        if f"fingerprint: banque {EMPREINTE}, banque_essai {EMPREINTE}" not in s:
            echecs.append(f"the check's run {k} did not print both fingerprints as {EMPREINTE}")
    gprof_essai = fichier("build/essai/banque_essai_prof/gprof.txt")
    if gprof_essai is not None and naifs_appeles(gprof_essai):
        echecs.append("after both fixes, banque_essai_prof still calls the naive " +
                      " and ".join(naifs_appeles(gprof_essai)))

    # 6. The differential graphs of the reader's change.
    if not empeche:
        sorties_de("--diff", True)
        sorties_de("--target profile-flame-essai", True)
        for chemin in ("build/diff/diff.svg",
                       "build/profile/flame-essai/diff-banque-banque_essai.svg"):
            svg = fichier(chemin)
            if svg is not None and not recursion_perdue(svg):
                echecs.append(f"{chemin} does not show nb_facons_rendre gone or shrunk")

    # 7. Nothing left outside build/ but what the page lists.
    apres = fichiers_hors_build(copie)
    laisses = sorted(c for c in apres if apres[c] != avant.get(c) and not LAISSES.match(c))
    if laisses:
        echecs.append("the page's commands left files outside build/ that it does not list: " +
                      ", ".join(laisses[:8]))

    for echec in echecs:
        print(f"FAILED: {echec}")
    if not echecs and sautes:
        print(f"tutorial: passed without the {sautes} blocks that need perf")
    return 1 if echecs else 0


if __name__ == "__main__":
    sys.exit(main())
