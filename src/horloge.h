#ifndef BANQUE_HORLOGE_H_
#define BANQUE_HORLOGE_H_

// The run's own clock: the thread's CPU time (user plus system) read at each
// boundary between the phases of the run, so that one run gives every
// phase's share of itself, with no second program to subtract.  Only the
// programs built HORLOGE (banque_horloge, the truth table's) call it, and it
// is the clock any program can include (phases.h): the times go to the file
// that PHASES_FICHIER names, never to the summary or the report.

// The environment variable that names the file of phase times.
constexpr const char* VARIABLE_HORLOGE = "PHASES_FICHIER";

// Starts the clock: the first phase begins now.  O(1), one clock read.
void demarrer_horloge();

// Ends the phase named `nom`, as the file writes it, which lasted from the
// previous mark to now.
// REQUIRES: demarrer_horloge was called; each phase is ended once, in the
// run's order (src/banque.cpp).  O(1), one clock read.
void terminer_phase(const char* nom);

// Writes the file of phase times (phases.h's format: every phase in order,
// then the mean cost of one clock read, measured here).  Returns 0, or the
// errno of the first failure to open, write or close; 0 and nothing written
// when PHASES_FICHIER is unset.  O(number of phases) plus the reads it times.
int ecrire_horloge();

// Where ecrire_horloge writes, or "" when PHASES_FICHIER is unset: for the
// message that names a failure.
const char* fichier_horloge();

#endif  // BANQUE_HORLOGE_H_
