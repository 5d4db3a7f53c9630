/* phases.h: a phase clock for any C or C++ program on GNU/Linux.
 *
 * Mark the end of each phase of a run by name; the run's CPU time (user plus
 * system, of the calling thread) between two marks goes to the phase the
 * second one names.  At exit the times are written to the file that the
 * environment variable PHASES_FICHIER names; when it is unset a mark costs
 * a call and a test, the clock is never read and nothing is written.
 *
 *   #include "phases.h"
 *   int main(void) {
 *     lire();   phase_marquer("lecture");
 *     trier();  phase_marquer("tri");
 *     ...
 *   }
 *
 *   PHASES_FICHIER=phases.tsv ./programme
 *
 * Include it in every file that marks: nothing to link, nothing else to
 * define (its state is one weak symbol that the linker merges).
 *
 * The file: a header line "sorte\tphase\tns\tfois", then one line
 * "phase\tNAME\tNS\tCOUNT" per phase in the order it was first marked (its
 * CPU nanoseconds and how many marks ended it), then "lecture\t-\tNS\t-":
 * the mean cost of one clock read, measured in this run at exit.
 *
 * Cost of a mark, with PHASES_FICHIER set: one read of the thread's CPU
 * clock, a system call (the vDSO does not serve thread clocks), plus a name
 * compared with the phase marked after the previous one; without it, a
 * call and a test.  Measured by bench/bench_phases.cpp
 * (`bench_phases --benchmark_repetitions=5`; a loop of two marks) on a
 * shared 2-core AMD EPYC machine in December 2026: 395 to 425 ns a mark
 * over the 5 repetitions, and 5 ns without the variable.  The "lecture"
 * line gives each run's own price of a read.  A phase should last a
 * thousand times a mark for its time to mean something.
 *
 * Limits: PHASES_MAX distinct names of up to PHASES_NOM_MAX - 1 bytes (longer
 * ones are cut); marks past the last name go to the phase "(autres)".  The
 * marks must come from one thread: each reads the calling thread's clock.
 */
#ifndef PHASES_H_
#define PHASES_H_

/* The thread's CPU clock is POSIX's: a strict C mode (-std=c11) hides it
 * unless this header comes before any other. */
#if !defined(__cplusplus) && !defined(_POSIX_C_SOURCE) && !defined(_GNU_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PHASES_MAX = 64, PHASES_NOM_MAX = 64, PHASES_LECTURES_ETALON = 1000 };

/* Starts the clock here: the first phase runs from this call.  Without it,
 * the first phase runs from the thread's start (the loader's work and
 * whatever ran before main included).  O(1): one clock read. */
void phases_depart(void);

/* Ends the phase NOM here: the CPU time since the previous mark (or
 * phases_depart, or the thread's start) is added to it.  A name may be
 * marked many times (in a loop): its times add up.
 * REQUIRES: NOM is a NUL-terminated string; every mark is made by the same
 * thread.  O(1) on the usual path (the phase after the previous one),
 * O(PHASES_MAX) name comparisons otherwise, plus one clock read (the cost
 * above). */
void phase_marquer(const char* nom);

/* Writes the file now, once: later calls, and the write at exit, do
 * nothing.  Returns 0, or the errno of the first failure to open, write or
 * close it; at exit a failure is told on standard error instead.  Returns
 * 0 and writes nothing when PHASES_FICHIER is unset or empty.
 * O(PHASES_MAX) plus PHASES_LECTURES_ETALON clock reads. */
int phases_ecrire(void);

/* What follows is how; nothing in it is for the caller.  Its definitions
 * stand in the header on purpose, each weak, so that a program includes it
 * and links nothing: the linker keeps one copy of each. */
/* NOLINTBEGIN(misc-definitions-in-headers) */

struct phases_etat_ {
  int64_t derniere; /* the previous mark, ns of thread CPU time */
  int64_t ns[PHASES_MAX];
  int64_t fois[PHASES_MAX];
  char noms[PHASES_MAX][PHASES_NOM_MAX];
  int nb;
  int courante; /* the phase the previous mark ended, or -1 */
  int etat;     /* 0: not yet looked at, 1: on, 2: off, 3: written */
  char fichier[4096];
};

__attribute__((weak)) struct phases_etat_ phases_etat_;

__attribute__((weak)) int64_t phases_lire_(void) {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

__attribute__((weak)) void phases_a_la_sortie_(void) {
  const int erreur = phases_ecrire();
  if (erreur != 0) {
    fprintf(stderr, "phases: cannot write %s: %s\n", phases_etat_.fichier, strerror(erreur));
  }
}

/* Reads PHASES_FICHIER at the first call; 1 when the clock is on. */
__attribute__((weak)) int phases_actives_(void) {
  if (phases_etat_.etat == 0) {
    const char* chemin = getenv("PHASES_FICHIER");
    if (chemin == NULL || chemin[0] == '\0' || strlen(chemin) >= sizeof phases_etat_.fichier) {
      if (chemin != NULL && chemin[0] != '\0') {
        fprintf(stderr, "phases: PHASES_FICHIER is too long; no phase file\n");
      }
      phases_etat_.etat = 2;
    } else {
      strcpy(phases_etat_.fichier, chemin);
      phases_etat_.courante = -1;
      phases_etat_.etat = 1;
      atexit(phases_a_la_sortie_);
    }
  }
  return phases_etat_.etat == 1 ? 1 : 0;
}

__attribute__((weak)) void phases_depart(void) {
  if (phases_actives_() != 0) {
    phases_etat_.derniere = phases_lire_();
  }
}

__attribute__((weak)) int phases_indice_(const char* nom) {
  struct phases_etat_* e = &phases_etat_;
  const int suivante = e->courante + 1;
  if (suivante < e->nb && strncmp(e->noms[suivante], nom, PHASES_NOM_MAX - 1) == 0) {
    return suivante;
  }
  for (int i = 0; i < e->nb; i++) {
    if (strncmp(e->noms[i], nom, PHASES_NOM_MAX - 1) == 0) {
      return i;
    }
  }
  if (e->nb == PHASES_MAX - 1) {
    /* The last slot gathers every name past the others. */
    strcpy(e->noms[e->nb], "(autres)");
    return e->nb++;
  }
  if (e->nb == PHASES_MAX) {
    return PHASES_MAX - 1;
  }
  strncpy(e->noms[e->nb], nom, PHASES_NOM_MAX - 1);
  e->noms[e->nb][PHASES_NOM_MAX - 1] = '\0';
  return e->nb++;
}

__attribute__((weak)) void phase_marquer(const char* nom) {
  if (phases_actives_() == 0) {
    return;
  }
  const int64_t maintenant = phases_lire_();
  const int i = phases_indice_(nom);
  phases_etat_.ns[i] += maintenant - phases_etat_.derniere;
  phases_etat_.fois[i] += 1;
  phases_etat_.courante = i;
  phases_etat_.derniere = maintenant;
}

__attribute__((weak)) int phases_ecrire(void) {
  if (phases_actives_() == 0) {
    return 0;
  }
  struct phases_etat_* e = &phases_etat_;
  e->etat = 3;
  const int64_t debut = phases_lire_();
  for (int i = 0; i < PHASES_LECTURES_ETALON; i++) {
    phases_lire_();
  }
  const int64_t lecture = (phases_lire_() - debut) / (PHASES_LECTURES_ETALON + 1);
  FILE* f = fopen(e->fichier, "w");
  if (f == NULL) {
    return errno;
  }
  int statut = fprintf(f, "sorte\tphase\tns\tfois\n") < 0 ? errno : 0;
  for (int i = 0; i < e->nb && statut == 0; i++) {
    /* A tab or a line break in a name would break the file's lines. */
    for (char* c = e->noms[i]; *c != '\0'; c++) {
      if (*c == '\t' || *c == '\n' || *c == '\r') {
        *c = ' ';
      }
    }
    if (fprintf(f, "phase\t%s\t%lld\t%lld\n", e->noms[i], (long long)e->ns[i],
                (long long)e->fois[i]) < 0) {
      statut = errno;
    }
  }
  if (statut == 0 && fprintf(f, "lecture\t-\t%lld\t-\n", (long long)lecture) < 0) {
    statut = errno;
  }
  if (fclose(f) != 0 && statut == 0) {
    statut = errno;
  }
  return statut;
}

/* NOLINTEND(misc-definitions-in-headers) */

#ifdef __cplusplus
}
#endif

#endif /* PHASES_H_ */
