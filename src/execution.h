#ifndef BANQUE_EXECUTION_H_
#define BANQUE_EXECUTION_H_

// What every driver of the run shares: the query workload's identifiers, the
// layout of the report, the report file and the console summary.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "analyses.h"
#include "rapport.h"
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

// The query generator's step, etat * MULTIPLICATEUR_REQUETES +
// INCREMENT_REQUETES modulo 2^64, and the identifier each state gives.
constexpr std::uint64_t MULTIPLICATEUR_REQUETES = 1103515245;
constexpr std::uint64_t INCREMENT_REQUETES = 12345;
// Forced inline, so that even unoptimised, prochain_identifiant shows in a
// profile as one function.
[[gnu::always_inline]] constexpr std::int32_t identifiant_de_l_etat(std::uint64_t etat) {
  return static_cast<std::int32_t>((etat >> 8) % static_cast<std::uint64_t>(NB_TRANSACTIONS));
}

// Advances *etat by one step of its linear congruential generator and returns
// the next query identifier, identifiant_de_l_etat of the new state, in
// 0 .. NB_TRANSACTIONS - 1.  O(1).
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

// Bytes the report can take at most, with its NUL: each line with every
// number at its widest (11 characters for 32 bits, 20 for 64), the first five
// at most a line buffer each.
constexpr std::size_t LARGEUR_32 = 11;
constexpr std::size_t LARGEUR_64 = 20;
constexpr std::size_t TAILLE_RAPPORT_MAX =
    5 * static_cast<std::size_t>(TAILLE_LIGNE) +
    static_cast<std::size_t>(NB_CATEGORIES) * (sizeof "categorie;;\n" - 1 + 2 * LARGEUR_32) +
    static_cast<std::size_t>(NB_CLIENTS) * (sizeof "client;;\n" - 1 + LARGEUR_32 + LARGEUR_64) +
    static_cast<std::size_t>(NB_JOURS) * (sizeof "jour;;\n" - 1 + LARGEUR_32 + LARGEUR_64) +
    static_cast<std::size_t>((NB_TRANSACTIONS + PAS_RANG - 1) / PAS_RANG) *
        (sizeof "rang;;;\n" - 1 + 2 * LARGEUR_32 + LARGEUR_64) +
    1;

// As mettre_en_page, each line written straight after the one before into
// texte, which ends with a NUL.  Returns the bytes before the NUL.
// REQUIRES: r's pointers cover the sizes noted in Resultats; texte holds
// TAILLE_RAPPORT_MAX bytes.
// O(length of the report), no call into stdio.
std::size_t mettre_en_page_directe(const Resultats& r, char* texte);

// A function with write(2)'s contract.
using FonctionEcriture = ssize_t (*)(int fd, const void* octets, std::size_t taille);

// As ecrire_rapport, with the known length of texte handed to `ecrire` at
// once: a short write goes on from where it stopped, a write interrupted by a
// signal (EINTR) is made again.  Returns 0, or the errno of the first failure
// to open, write or close.
// REQUIRES: texte holds longueur bytes.  O(longueur), one write when none is
// short.
int ecrire_rapport_d_un_coup(const char* texte, std::size_t longueur,
                             FonctionEcriture ecrire = ::write);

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

// As publier, the report written by ecrire_rapport_d_un_coup.
// REQUIRES: texte holds longueur bytes and a NUL after them.
int publier_d_un_coup(const Resultats& r, const char* texte, std::size_t longueur);

// Writes "<program>: <sujet>: <raison>" as one line on standard error.
void signaler(const char* sujet, const char* raison);

#endif  // BANQUE_EXECUTION_H_
