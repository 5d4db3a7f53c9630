#!/bin/sh
# Runs two builds of banque, each in a temporary directory of its own, and
# fails unless they print the same summary and write the same report.
# Usage: comparer_sorties.sh PROGRAMME_A PROGRAMME_B
set -eu
a=$1
b=$2
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
mkdir "$dossier/a" "$dossier/b"
(cd "$dossier/a" && "$a" >resume.txt)
(cd "$dossier/b" && "$b" >resume.txt)
cmp "$dossier/a/rapport.txt" "$dossier/b/rapport.txt"
cmp "$dossier/a/resume.txt" "$dossier/b/resume.txt"
echo "same report and summary: $(tail -n 1 "$dossier/a/resume.txt")"
