/*
 * Forwards each call to the phases.h clock.
 */
#include "horloge.h"

#include "phases.h"

void demarrer_horloge() {
  phases_depart();
}

void terminer_phase(const char* nom) {
  phase_marquer(nom);
}

int ecrire_horloge() {
  return phases_ecrire();
}

// Empty until one of the calls above reads PHASES_FICHIER.
const char* fichier_horloge() {
  return phases_etat_.fichier;
}
