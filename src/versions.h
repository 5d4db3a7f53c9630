#ifndef BANQUE_VERSIONS_H_
#define BANQUE_VERSIONS_H_

// The version of each hot spot that main calls, chosen from this build's
// flags (etapes.h): the fast twin when the build replaces the hot spot, else
// the learner's version in banque_essai (essai.h), else the naive one.
//
// Each is a pointer fixed at compile time, not a function that chooses: main
// calls the chosen function itself, directly, optimised or not.  A function
// that chose would stand between main and the analysis in the profiles:
// gprof's call graph of the unoptimised banque_prof, and perf's stacks, which
// show a function even where it was inlined.

#include "analyses.h"
#include "essai.h"
#include "etapes.h"
#include "rapide.h"
#include "transactions.h"

namespace version {

// The lookup that main's own loop of queries makes for each; the twin
// replaces the whole loop (SOMME_DES_REQUETES_RAPIDE, below).
constexpr auto rechercher_par_id = [] {
  if constexpr (rapide::ESSAI) {
    return &essai::rechercher_par_id;
  } else {
    return &::rechercher_par_id;
  }
}();

constexpr auto nb_clients_distincts = [] {
  if constexpr (rapide::COPIES) {
    return &::nb_clients_distincts_par_table;
  } else if constexpr (rapide::CLIENTS_DISTINCTS) {
    return &::nb_clients_distincts_rapide;
  } else if constexpr (rapide::ESSAI) {
    return &essai::nb_clients_distincts;
  } else {
    return &::nb_clients_distincts;
  }
}();

constexpr auto total_par_client = [] {
  if constexpr (rapide::TOTAUX_CLIENTS) {
    return &::total_par_client_rapide;
  } else if constexpr (rapide::ESSAI) {
    return &essai::total_par_client;
  } else {
    return &::total_par_client;
  }
}();

constexpr auto total_par_jour = [] {
  if constexpr (rapide::TOTAUX_JOURS) {
    return &::total_par_jour_rapide;
  } else if constexpr (rapide::ESSAI) {
    return &essai::total_par_jour;
  } else {
    return &::total_par_jour;
  }
}();

constexpr auto meilleure_periode = [] {
  if constexpr (rapide::PERIODE) {
    return &::meilleure_periode_rapide;
  } else if constexpr (rapide::ESSAI) {
    return &essai::meilleure_periode;
  } else {
    return &::meilleure_periode;
  }
}();

// Before the sort; with COPIES the pairs are counted from the sorted records
// instead (nb_paires_opposees_triees).
constexpr auto nb_paires_opposees = [] {
  if constexpr (rapide::PAIRES) {
    return &::nb_paires_opposees_rapide;
  } else if constexpr (rapide::ESSAI) {
    return &essai::nb_paires_opposees;
  } else {
    return &::nb_paires_opposees;
  }
}();

// The twin takes the room it may sort in as well (trier_par_montant_rapide);
// this is the sort of the builds without it.
constexpr auto trier_par_montant = [] {
  if constexpr (rapide::ESSAI) {
    return &essai::trier_par_montant;
  } else {
    return &::trier_par_montant;
  }
}();

constexpr auto nb_facons_rendre = [] {
  if constexpr (rapide::RECURSION) {
    return &::nb_facons_rendre_rapide;
  } else if constexpr (rapide::ESSAI) {
    return &essai::nb_facons_rendre;
  } else {
    return &::nb_facons_rendre;
  }
}();

}  // namespace version

// The queries' twin, which answers them all in one call: from a table
// addressed by the identifier, in place[0 .. nb_places-1] when it fits there
// (INDEX), or through a hashed index.  A macro: the two take different
// arguments, so no one pointer can stand for both, and a function that chose
// would show, as above.
#if BANQUE_RAPIDE_INDEX
#define SOMME_DES_REQUETES_RAPIDE(t, etat, place, nb_places) \
  somme_des_requetes_directe(t, NB_TRANSACTIONS, etat, NB_TRANSACTIONS, place, nb_places)
#else
#define SOMME_DES_REQUETES_RAPIDE(t, etat, place, nb_places) \
  somme_des_requetes_rapide(indexer_par_id(t, NB_TRANSACTIONS), etat, NB_TRANSACTIONS)
#endif

#endif  // BANQUE_VERSIONS_H_
