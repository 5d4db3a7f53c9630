/* Mutual recursion (a cycle for gprof), a leaf called from both, and work. */
#include <stdio.h>

static volatile unsigned long puits;

void feuille(int n) {
  for (int i = 0; i < n * 20000; i++) puits += (unsigned long)i * 7u;
}

int pong(int n);

int ping(int n) {
  feuille(n);
  return n <= 0 ? 0 : 1 + pong(n - 1);
}

int pong(int n) {
  feuille(n);
  return n <= 0 ? 0 : 1 + ping(n - 1);
}

int seul(int n) {
  unsigned long s = 0;
  for (int i = 0; i < n; i++) s += (unsigned long)i * i;
  return (int)(s & 1u);
}

int main(void) {
  int total = 0;
  for (int k = 0; k < 60; k++) total += ping(40);
  total += seul(50000000);
  printf("%d\n", total);
  return 0;
}
