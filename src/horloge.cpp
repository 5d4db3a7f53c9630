/*
 * Names the run's phases and forwards each clock call to phases.h, which keeps the times.
 */
#include "horloge.h"

#include "phases.h"

namespace {

// Indexed by Phase's value, so the order must match; a missing name would still compile, as a null
// pointer.
constexpr const char* NOMS[NB_PHASES] = {"generation",     "requetes",     "clients_distincts",
                                         "totaux_clients", "totaux_jours", "periode",
                                         "paires",         "categories",   "tri",
                                         "recursion",      "rapport",      "ecriture",
                                         "liberation"};

}  // namespace

const char* nom_de_phase(Phase p) {
  return NOMS[static_cast<std::int32_t>(p)];
}

void demarrer_horloge() {
  phases_depart();
}

void terminer_phase(Phase p) {
  phase_marquer(nom_de_phase(p));
}

int ecrire_horloge() {
  return phases_ecrire();
}

const char* fichier_horloge() {
  // Filled by the first clock call, so empty before it.
  return phases_etat_.fichier;
}
