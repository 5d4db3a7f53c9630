#!/bin/sh
# Rebuilds the real gprof reports of this directory from cycle.c and
# statique.c (gcc and GNU gprof needed).  Their figures change from run to
# run; the tests read what each report says.
set -eu
ici=$(cd "$(dirname "$0")" && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
cd "$travail"
gcc -O0 -pg "$ici/cycle.c" -o cycle
./cycle >/dev/null
gprof -b cycle gmon.out >"$ici/cycle-b.txt"
gprof -b -q cycle gmon.out >"$ici/cycle-b-q.txt"
gprof -b -z cycle gmon.out >"$ici/cycle-b-z.txt"
gprof -b -T cycle gmon.out >"$ici/cycle-b-T.txt"
gprof cycle gmon.out >"$ici/cycle.txt"
gcc -O0 -pg -static "$ici/statique.c" -o statique
./statique >/dev/null
gprof -b statique gmon.out >"$ici/statique-b.txt"
gprof -b -c statique gmon.out >"$ici/statique-b-c.txt"
gprof -c statique gmon.out >"$ici/statique-c.txt"
head -n 20 "$ici/cycle-b.txt" | iconv -f UTF-8 -t UTF-16 >"$ici/utf16.txt"
