#ifndef BANQUE_HORLOGE_H_
#define BANQUE_HORLOGE_H_

// The run's own clock: the thread's CPU time (user plus system) read at each
// boundary between the phases of the run, so that one run gives every
// phase's share of itself, with no second program to subtract.  Only
// banque_horloge records it; it writes the times to FICHIER_HORLOGE at the
// end, never to the summary or the report.

#include <cstdint>

// The phases of the run, in their order; each ends where the next begins.
enum class Phase : std::int32_t {
  generation,  // the data set and the report buffer
  requetes,
  clients_distincts,
  totaux_clients,
  totaux_jours,
  periode,
  paires,
  categories,
  tri,
  recursion,
  rapport,   // formatting and appending every line
  ecriture,  // the file, the fingerprint and the summary
  liberation,
};
constexpr std::int32_t NB_PHASES = static_cast<std::int32_t>(Phase::liberation) + 1;

// Name of the file of phase times, in the current working directory.
constexpr const char* FICHIER_HORLOGE = "horloge.tsv";

// The name of a phase as the file writes it.
const char* nom_de_phase(Phase p);

// Starts the clock: the first phase begins now.  O(1), one clock read.
void demarrer_horloge();

// Ends phase p, which lasted from the previous mark to now.
// REQUIRES: demarrer_horloge was called; each phase is ended once, in order.
// O(1), one clock read.
void terminer_phase(Phase p);

// Writes FICHIER_HORLOGE: a header line, then "phase\t<name>\t<ns>" for every
// phase in order, then "lecture\t-\t<ns>", the mean cost of one clock read
// measured here over many reads.  Returns 0, or the errno of the first
// failure to open, write or close.  O(NB_PHASES) plus the reads it times.
int ecrire_horloge();

#endif  // BANQUE_HORLOGE_H_
