#ifndef BANQUE_ANALYSES_H_
#define BANQUE_ANALYSES_H_

#include <cstdint>

#include "transactions.h"

// Categories returned by categorie() are 0 .. NB_CATEGORIES - 1.
constexpr std::int32_t NB_CATEGORIES = 12;

// These analyses are deliberately naive: each is the direct scan or plain
// recursion whose cost is stated below, so that a profile shows it.  None of
// them validates its arguments, allocates or keeps state between calls.

// Returns the first of t[0 .. n-1] whose id equals `id`, or null when there
// is none or n <= 0.
// REQUIRES: t holds at least n records.
// O(p + 1) comparisons for a match at position p, n for an absent id.
const Transaction* rechercher_par_id(const Transaction* t, std::int32_t n, std::int32_t id);

// Sorts t[0 .. n-1] in place with qsort by ascending montant, then ascending
// id.  Whole records move.
// REQUIRES: n >= 0; t holds at least n records.
// O(n log n) comparisons.
void trier_par_montant(Transaction* t, std::int32_t n);

// Returns the number of distinct client values among t[0 .. n-1], any 32-bit
// value counting; 0 when n <= 0.
// REQUIRES: t holds at least n records.
// Between n - 1 and n(n - 1)/2 comparisons; constant extra memory.
std::int32_t nb_clients_distincts(const Transaction* t, std::int32_t n);

// Sets totaux[k], for every k in 0 .. NB_CLIENTS - 1, to the sum of montant
// over the records of t[0 .. n-1] whose client is k (0 when none).  Records
// with a client outside that range count nowhere; totaux[NB_CLIENTS] and
// beyond are not touched.
// REQUIRES: totaux has NB_CLIENTS entries; t holds at least n records.
// NB_CLIENTS * n comparisons.
void total_par_client(const Transaction* t, std::int32_t n, std::int64_t* totaux);

// As total_par_client, keyed by jour over 0 .. NB_JOURS - 1.
// REQUIRES: totaux has NB_JOURS entries; t holds at least n records.
// NB_JOURS * n comparisons.
void total_par_jour(const Transaction* t, std::int32_t n, std::int64_t* totaux);

// Returns the largest sum of a window of consecutive days totaux[i .. j],
// 0 <= i <= j < nb_jours, and stores i in *debut and j in *fin.  Ties go to
// the smallest i, then the smallest j; window (0, 0) is kept whenever its sum
// is maximal.  When nb_jours <= 0 the result is totaux[0] with window (0, 0).
// REQUIRES: totaux has at least max(nb_jours, 1) entries.
// D(D + 1)(D + 2)/6 additions for D = nb_jours; constant extra memory.
std::int64_t meilleure_periode(const std::int64_t* totaux, std::int32_t nb_jours,
                               std::int32_t* debut, std::int32_t* fin);

// Returns the number of pairs of distinct positions i < j < n whose amounts
// add up to zero (two zero amounts form a pair); 0 when n <= 1.
// REQUIRES: t holds at least n records when n >= 2.
// n(n - 1)/2 pair tests; constant extra memory.
std::int64_t nb_paires_opposees(const Transaction* t, std::int32_t n);

// Returns the number of ways to pay `somme` with coins of the first
// `nb_pieces` values of 1, 2, 5, 10, 20, 50, 100, 200, each usable any number
// of times, order not mattering: 1 for somme == 0, 0 for somme < 0 or for
// somme > 0 without coins.
// REQUIRES: 0 <= nb_pieces <= 8.
// Exponential: one call per node of the unmemoised recursion, 266723739 calls
// for (400, 8), at most somme + nb_pieces frames deep.
std::int64_t nb_facons_rendre(std::int32_t somme, std::int32_t nb_pieces);

// Returns the value of coin `rang` of the change-making table, smallest first.
// REQUIRES: 0 <= rang < 8.  O(1).
std::int32_t valeur_piece(std::int32_t rang);

// Returns the category, 0 .. NB_CATEGORIES - 1, of *t, from its montant and,
// in some amount ranges, its client or jour (truncating remainders, so
// negative numbers are handled too).  Every record gets a category.
// REQUIRES: t is not null.
// O(1).
std::int32_t categorie(const Transaction* t);

#endif  // BANQUE_ANALYSES_H_
