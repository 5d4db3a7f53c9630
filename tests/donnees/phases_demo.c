/* A small program with three phases, for comparer's tests and the page
 * "Your own program".  Built with -DLENT, its function melanger does about
 * 1.3 times the work; nothing else changes.  It prints a checksum, the same
 * in both builds. */
#include "phases.h" /* first: in a strict C mode it asks for POSIX's clocks */

#include <stdint.h>
#include <stdio.h>

#ifndef LENT
#define LENT 0
#endif

enum { TAILLE = 1 << 16, TOURS_PREPARER = 120, TOURS_MELANGER = 200, TOURS_RESUMER = 120 };

static uint32_t donnees[TAILLE];

__attribute__((noinline)) static void preparer(void) {
  uint32_t x = 2463534242u;
  for (int t = 0; t < TOURS_PREPARER; t++) {
    for (int i = 0; i < TAILLE; i++) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      donnees[i] ^= x;
    }
  }
}

/* A hash of the data over many passes, each step waiting for the one
 * before.  The slow build makes 30% more passes and keeps the hash as it
 * stood after the usual number: the same result for more work. */
static volatile uint64_t puits;

__attribute__((noinline)) static uint64_t melanger(void) {
  const int passes = TOURS_MELANGER + (LENT ? TOURS_MELANGER * 3 / 10 : 0);
  uint64_t h = 14695981039346656037ull, resultat = 0;
  for (int t = 0; t < passes; t++) {
    for (int i = 0; i < TAILLE; i++) {
      h = (h ^ donnees[i]) * 1099511628211ull;
    }
    if (t == TOURS_MELANGER - 1) {
      resultat = h;
    }
  }
  puits = h;
  return resultat;
}

__attribute__((noinline)) static uint64_t resumer(void) {
  uint64_t somme = 0;
  for (int t = 0; t < TOURS_RESUMER; t++) {
    for (int i = 0; i < TAILLE; i++) {
      somme = somme * 31 + (donnees[i] >> (t % 7));
    }
  }
  return somme;
}

int main(void) {
  phases_depart();
  preparer();
  phase_marquer("preparer");
  const uint64_t hache = melanger();
  phase_marquer("melanger");
  const uint64_t somme = resumer() ^ hache;
  phase_marquer("resumer");
  printf("%016llx\n", (unsigned long long)somme);
  return 0;
}
