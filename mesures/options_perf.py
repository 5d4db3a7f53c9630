#!/usr/bin/env python3
"""How perf records call stacks for this user on this kernel, found by
trying the recording itself: every perf recording of call stacks that the
project runs takes its options from here.

A user other than root, at kernel.perf_event_paranoid 2, may on some kernels
record a call stack only without its kernel part (--user-callchains), and
may lock only perf_event_mlock_kb of buffer.  Which of these holds is not
read from the setting: the recordings are tried, the fullest first.

    options_perf.py FREQUENCY STACK   prints the options on its first line
                                      (-e cpu-clock -F FREQUENCY
                                      --call-graph STACK ...), and on a
                                      second line what the stacks leave out,
                                      if anything; exits 1 with the reason
                                      in one line where perf records none

Costs up to four recordings of `true`, each from a tenth of a second to a
second.
Standard library only.
"""
import functools
import shutil
import subprocess
import sys

SANS_NOYAU = ("call stacks without their kernel part (--user-callchains): this kernel lets "
              "this user record no more; as root, or at kernel.perf_event_paranoid 1, "
              "they are whole")


class PerfRefuse(Exception):
    """perf cannot record call stacks here: why, in one line, and what to do."""


def reglage_paranoid():
    try:
        with open("/proc/sys/kernel/perf_event_paranoid", encoding="ascii") as f:
            return f.read().strip()
    except OSError:
        return "unknown"


def raison(erreurs):
    """perf's first line of refusal, and the kernel's setting that most often
    decides it."""
    ligne = next((l.strip() for l in erreurs.splitlines() if l.strip() and l.strip() != "Error:"),
                 "perf failed")
    return f"{ligne} (kernel.perf_event_paranoid = {reglage_paranoid()})"


@functools.lru_cache(maxsize=None)
def options(frequence, pile):
    """(options, left_out): the options after `perf record` that record
    cpu-clock samples with call stacks unwound as `pile` says ("dwarf,65528",
    "fp"), and None or the line that says what the stacks leave out.  Raises
    PerfRefuse where no such recording works for this user.  Tried once per
    process for each pair of arguments."""
    if shutil.which("perf") is None:
        raise PerfRefuse("perf is not installed (apt-get install linux-perf); profile-callgrind "
                         "profiles without it")
    base = ["-e", "cpu-clock", "-F", str(frequence), "--call-graph", pile]
    erreurs = ""
    # The 8 MiB buffer a CPU keeps 64 KiB stack copies taken a thousand times
    # a second from being lost; where this user may not lock that much,
    # perf's default buffer loses a few samples, rather than all of them.
    for noyau in ([], ["--user-callchains"]):
        for tampon in (["-m", "2048"], []):
            essai = base + tampon + noyau
            fin = subprocess.run(["perf", "record", "-q", *essai, "-o", "/dev/null", "--", "true"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, check=False)
            if fin.returncode == 0:
                return tuple(essai), (SANS_NOYAU if noyau else None)
            erreurs = erreurs or fin.stderr
    raise PerfRefuse(f"perf cannot record call stacks here: {raison(erreurs)}; {remede()}")


def remede():
    """What to do where perf records nothing: lower the setting where that
    may help, or profile without sampling."""
    sans_perf = "profile-callgrind profiles without perf"
    reglage = reglage_paranoid()
    if reglage.lstrip("-").isdigit() and int(reglage) >= 2:
        plus_bas = 2 if int(reglage) > 2 else 1
        return (f"root can lower the setting (sudo sysctl kernel.perf_event_paranoid={plus_bas}), "
                f"or {sans_perf}")
    return sans_perf


def main():
    if len(sys.argv) != 3:
        print("usage: options_perf.py FREQUENCY STACK", file=sys.stderr)
        return 2
    try:
        trouvees, laisse = options(sys.argv[1], sys.argv[2])
    except PerfRefuse as e:
        print(e)
        return 1
    print(" ".join(trouvees))
    if laisse:
        print(laisse)
    return 0


if __name__ == "__main__":
    sys.exit(main())
