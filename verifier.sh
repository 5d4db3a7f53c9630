#!/usr/bin/env bash
# Sets up a Debian machine for banque and runs its test suite: installs the
# packages the machine lacks, then configures, builds and runs every test,
# and lists the tests that were skipped, each with its reason.
#
#   ./verifier.sh [--profilers] [--ci] [--install-only] [-- CTEST ARGUMENTS]
#
#   --profilers     also install what the profile targets need
#   --ci            also install what .ci/run needs (implies --profilers)
#   --install-only  install, then stop before building
#
# As root it installs with apt-get; otherwise it prints the apt-get line to
# run with sudo and stops.
set -euo pipefail
cd "$(dirname "$0")"
. ./paquets.sh

listes="$PAQUETS_CONSTRUCTION $PAQUETS_TESTS"
installer_seulement=0
while [ $# -gt 0 ]; do
  case "$1" in
  --profilers) listes="$listes $PAQUETS_PROFILEURS" ;;
  --ci)
    listes="$listes $PAQUETS_PROFILEURS $PAQUETS_CI $PAQUETS_NAVIGATEUR"
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
      listes="$listes $PAQUETS_NODE"
    fi
    ;;
  --install-only) installer_seulement=1 ;;
  --)
    shift
    break
    ;;
  *)
    echo "usage: ./verifier.sh [--profilers] [--ci] [--install-only] [-- CTEST ARGUMENTS]" >&2
    exit 2
    ;;
  esac
  shift
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "verifier: not a Debian system; install by hand: $listes" >&2
  exit 1
fi
manquants=()
for p in $listes; do
  case " ${manquants[*]} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "verifier: missing packages; install them, then run ./verifier.sh again:" >&2
    echo "  sudo apt-get install ${manquants[*]}" >&2
    exit 1
  fi
  echo "verifier: installing ${manquants[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${manquants[@]}"
fi
[ "$installer_seulement" -eq 1 ] && exit 0

cmake -S . -B build
cmake --build build -j2
# A skipped test's output is not shown by ctest: its reason is read back from
# the JUnit file and printed under the results.
statut=0
rm -f build/ctest-junit.xml
ctest --test-dir build --output-on-failure --no-tests=error -j2 --output-junit ctest-junit.xml "$@" ||
  statut=$?
if [ -f build/ctest-junit.xml ]; then
  python3 tests/sautes.py build/ctest-junit.xml || [ "$statut" -ne 0 ] || statut=1
fi
exit "$statut"
