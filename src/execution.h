#ifndef BANQUE_EXECUTION_H_
#define BANQUE_EXECUTION_H_

// What every driver of the run shares: the query workload's identifiers, the
// layout of the report, the report file and the console summary.

#include <cstdint>

#include "analyses.h"
#include "transactions.h"

// Starting state of the query workload's generator, which is separate from
// alea()'s.
constexpr std::uint64_t GRAINE_REQUETES = 12345;
// Amount and coin count of the change-making count that the run reports.
constexpr std::int32_t SOMME_A_RENDRE = 400;
constexpr std::int32_t NB_PIECES_RENDUES = 8;
// The "rang" section prints every PAS_RANG-th record of the sorted data set.
constexpr std::int32_t PAS_RANG = 10;
// Name of the report file, in the current working directory.
constexpr const char* FICHIER_RAPPORT = "rapport.txt";

// Advances *etat by one step of its linear congruential generator and returns
// the next query identifier, in 0 .. NB_TRANSACTIONS - 1.  O(1).
std::int32_t prochain_identifiant(std::uint64_t* etat);

// Everything the report and the summary print.
struct Resultats {
  std::int32_t nb_clients;
  std::int64_t somme_requetes;
  std::int32_t debut;
  std::int32_t fin;
  std::int64_t meilleure;
  std::int64_t nb_paires;
  std::int64_t nb_facons;
  std::int32_t categories[NB_CATEGORIES];
  const std::int64_t* totaux_clients;  // NB_CLIENTS entries
  const std::int64_t* totaux_jours;    // NB_JOURS entries
  const Transaction* tries;            // NB_TRANSACTIONS records, sorted by amount
};

using AjoutLigne = void (*)(void* contexte, const char* ligne);

// Formats the report's 6017 lines in order, each into a TAILLE_LIGNE buffer
// ending with "\n", and hands each to ajouter(contexte, ligne).  The line is
// only valid during that call.
// REQUIRES: r's pointers cover the sizes noted in Resultats.
// O(NB_CLIENTS + NB_JOURS + NB_TRANSACTIONS / PAS_RANG) formatting calls.
void mettre_en_page(const Resultats& r, AjoutLigne ajouter, void* contexte);

// Creates or truncates FICHIER_RAPPORT and writes texte to it, without its
// NUL.  Returns 0, or the errno of the first failure to open, write or close.
// O(length of texte).
int ecrire_rapport(const char* texte);

// Prints the six-line summary on standard output and flushes it.  Returns 0,
// or the errno of the failure when standard output did not take it all.
int imprimer_resume(const Resultats& r, std::uint64_t empreinte_rapport);

// Writes the report text to FICHIER_RAPPORT, then prints the summary with
// the fingerprint of `texte`.  A failure of either is reported as one line on
// standard error, and the summary is printed all the same.  Returns the exit
// status of the run: 0, or 1 after any failure.  O(length of texte).
int publier(const Resultats& r, const char* texte);

// Writes "<program>: <sujet>: <raison>" as one line on standard error.
void signaler(const char* sujet, const char* raison);

#endif  // BANQUE_EXECUTION_H_
