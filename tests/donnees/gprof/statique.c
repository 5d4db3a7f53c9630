/* A statically linked program: gprof also sees the C library's functions. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Fills one buffer with letters, then has strlen measure it 20 * 30000 times, summing the lengths
   into a volatile that is printed. */
static volatile unsigned long puits;

static void remplir(char *tampon, int n) {
  for (int i = 0; i < n; i++) tampon[i] = (char)('a' + i % 26);
  /* Needs n >= 1; the NUL replaces the last letter, so strlen finds 9999 for n = 10000. */
  tampon[n - 1] = '\0';
}

static unsigned long compter(const char *texte) {
  unsigned long s = 0;
  for (int k = 0; k < 30000; k++) s += strlen(texte) + (unsigned long)k;
  return s;
}

int main(void) {
  char *tampon = malloc(10000);
  remplir(tampon, 10000);
  for (int k = 0; k < 20; k++) puits += compter(tampon);
  printf("%lu\n", puits);
  free(tampon);
  return 0;
}
