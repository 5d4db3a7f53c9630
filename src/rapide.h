#ifndef BANQUE_RAPIDE_H_
#define BANQUE_RAPIDE_H_

// Efficient twins of the naive analyses and of the report append: each gives
// the same result as its twin for every input that twin accepts, at the cost
// in time and memory stated here; where its twin answers at once, as for no
// records, so does it, taking no memory.  Used by banque_rapide only; banque
// keeps the naive code.
//
// Each twin is defined in src/rapide/, in the file named like its exercise
// in exercices/: the index and the queries in rechercher_par_id.cpp, both
// distinct counts in nb_clients_distincts.cpp, both pair counts in
// nb_paires_opposees.cpp, and so on; the categories of the sorted records in
// categories.cpp, the run's memory block in bloc.cpp.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transactions.h"

// Positions of the records by identifier, for the first position of each: an
// open-addressing table of positions, compact enough to keep the whole run
// within a few megabytes.  Moved, never copied: its table may be its own.
struct IndexParId {
  const Transaction* t = nullptr;
  const std::int32_t* cases = nullptr;  // a position, or -1 for an empty slot
  std::size_t nb_cases = 0;
  std::vector<std::int32_t> stockage;  // the table

  IndexParId() = default;
  IndexParId(IndexParId&&) = default;
  IndexParId& operator=(IndexParId&&) = default;
  IndexParId(const IndexParId&) = delete;
  IndexParId& operator=(const IndexParId&) = delete;
  ~IndexParId() = default;
};

// Indexes t[0 .. n-1] by id; an empty index when n <= 0.
// REQUIRES: t holds at least n records, which stay in place while the index
// is used.  O(n) expected time and memory.
IndexParId indexer_par_id(const Transaction* t, std::int32_t n);

// As rechercher_par_id over the indexed records: the first record whose id
// equals `id`, or null.  O(1) expected time, no memory.
const Transaction* rechercher_par_id_rapide(const IndexParId& index, std::int32_t id);

// The run's queries over the index: draws nb identifiers with
// prochain_identifiant from *etat, which is left where the draws leave it,
// and sums the amounts of the records that rechercher_par_id_rapide finds for
// them.  O(nb) expected time, no memory.
std::int64_t somme_des_requetes_rapide(const IndexParId& index, std::uint64_t* etat,
                                       std::int32_t nb);

// As somme_des_requetes_rapide over indexer_par_id(t, n): the same sum, *etat
// left the same.  When the identifiers span at most a few times n values,
// each one's amount, that of its first record, is read from a table
// addressed by the identifier, 0 for an identifier without a record: one
// load a query, no position to follow, no call.  Otherwise through
// indexer_par_id.  The table holds 32-bit values when every amount fits in
// 32 bits, as generated ones do, and 64-bit ones otherwise; it goes into
// place[0 .. nb_places-1], counted in 32-bit values, when it fits there.
// REQUIRES: t holds at least n records.
// O(n + span + nb) time and span 32- or 64-bit values of memory, none of its
// own when place holds them; past that span, O(n + nb) expected time and the
// index's O(n) memory.
std::int64_t somme_des_requetes_directe(const Transaction* t, std::int32_t n, std::uint64_t* etat,
                                        std::int32_t nb, std::int32_t* place = nullptr,
                                        std::size_t nb_places = 0);

// Returns the longest run of slots that a lookup of an indexed identifier
// examines: 1 when every identifier sits in the slot its hash gives, 0 for an
// empty index.  It shows how well the hash spreads the identifiers.
// O(size of the table) time, no memory.
std::int32_t sonde_la_plus_longue(const IndexParId& index);

// As nb_clients_distincts.  O(n log n) time, O(n) memory.
std::int32_t nb_clients_distincts_rapide(const Transaction* t, std::int32_t n);

// As nb_clients_distincts, without a sorted copy: when the client numbers
// span at most a few times n values, one pass marks them in a table of that
// span; otherwise as nb_clients_distincts_rapide.
// O(n + span) time and span bytes of memory, or O(n log n) time and O(n)
// memory past that span.
std::int32_t nb_clients_distincts_par_table(const Transaction* t, std::int32_t n);

// As total_par_client: every one of the NB_CLIENTS entries written, keys out
// of range ignored.  O(NB_CLIENTS + n) time, no memory.
void total_par_client_rapide(const Transaction* t, std::int32_t n, std::int64_t* totaux);

// As total_par_jour.  O(NB_JOURS + n) time, no memory.
void total_par_jour_rapide(const Transaction* t, std::int32_t n, std::int64_t* totaux);

// As meilleure_periode, with the same tie-break and the same result for
// nb_jours <= 0.  O(nb_jours) time, no memory.
std::int64_t meilleure_periode_rapide(const std::int64_t* totaux, std::int32_t nb_jours,
                                      std::int32_t* debut, std::int32_t* fin);

// As nb_paires_opposees, counted by amount: k * l pairs for k records of
// amount a and l of -a, k(k - 1)/2 for k zero amounts.  O(n log n) time,
// O(n) memory.
std::int64_t nb_paires_opposees_rapide(const Transaction* t, std::int32_t n);

// As nb_paires_opposees, over records already in ascending order of amount,
// as trier_par_montant leaves them; 0 when n <= 1.  When the positive amounts
// stay below a few times n, they are counted in a table by amount, the
// negatives read against it: k * l pairs for k records of amount -a and l of
// a, with no branch but those that follow the sorted signs.  Otherwise equal and
// opposite amounts are counted from both ends at once.  The table goes into
// place[0 .. nb_places-1] when it fits there.
// REQUIRES: t[0 .. n-1] in ascending order of montant.
// O(n + largest amount) time and memory, none of its own when place holds
// the table, or O(n) time and no memory past it.
std::int64_t nb_paires_opposees_triees(const Transaction* t, std::int32_t n,
                                       std::int32_t* place = nullptr, std::size_t nb_places = 0);

// Adds to nb[c], for each category c of categorie, the records of t[0 .. n-1]
// in that category.  Sorted by amount, the records of each amount range of
// categorie lie together: the ranges' ends are found by binary search, the
// ranges whose category the amount alone decides are counted whole, and only
// the others look at a client or a day.
// REQUIRES: t[0 .. n-1] in ascending order of montant; nb has NB_CATEGORIES
// entries.  O(n) time at most, O(log n) for the ranges counted whole; no
// memory.
void compter_categories_triees(const Transaction* t, std::int32_t n, std::int32_t* nb);

// The sort's digits: keys below 2^32 take at most PASSES_MAX passes of
// BITS_CHIFFRE bits.
constexpr int BITS_CHIFFRE = 11;
constexpr std::size_t CHIFFRES = std::size_t{1} << BITS_CHIFFRE;
constexpr int PASSES_MAX = 3;

// The room, in 32-bit values, that trier_par_montant_rapide needs lent to
// take no memory of its own for n records: a copy of the records, two 64-bit
// words a record, the counts of each pass, and one value to align the words.
constexpr std::size_t places_pour_trier(std::int32_t n) {
  return static_cast<std::size_t>(n < 0 ? 0 : n) * (sizeof(Transaction) / 4 + 4) +
         std::size_t{PASSES_MAX} * CHIFFRES + 1;
}

// As trier_par_montant: the same order, since ties on the amount are broken
// by the identifier.  Records that share both amount and identifier keep
// their order here; trier_par_montant leaves theirs unspecified, as qsort
// does.  A radix sort of keys, each beside its record's position in one
// word, then one pass that brings every record from a copy: O(n), with no
// comparison to mispredict.  When the identifiers are n distinct values in a
// span of n, as a generated data set's are, the words are placed in order of
// identifier first and the key is the amount alone: in words that hold the
// whole record when its fields' spans fit in 63 bits, written back in order
// with no copy; else in 32-bit words when the amount fits beside the
// position; else in 64-bit ones.  Otherwise
// the key is (amount, id), when it spans less than 2^32 values; past that, a
// comparison sort with the comparison inlined, O(n log n).  The copy, the
// words and the counts go into place[0 .. nb_places-1] when it has
// places_pour_trier(n) values, and into memory of its own otherwise.
// REQUIRES: n >= 0; t holds at least n records; place, when given, does not
// overlap t.  O(n) time, O(n log n) past those spans; places_pour_trier(n)
// 32-bit values of memory, none of its own when place has them.
void trier_par_montant_rapide(Transaction* t, std::int32_t n, std::int32_t* place = nullptr,
                              std::size_t nb_places = 0);

// As nb_facons_rendre, by dynamic programming over the same coins.
// REQUIRES: 0 <= nb_pieces <= 8.  O(somme * nb_pieces) time and 8 * (somme +
// 1) bytes of memory, none when somme <= 0 or nb_pieces == 0, which are
// answered at once.
std::int64_t nb_facons_rendre_rapide(std::int32_t somme, std::int32_t nb_pieces);

// A report text whose length is kept, so that appending needs no measuring.
struct RapportRapide {
  char* texte;            // NUL-terminated
  std::int32_t longueur;  // bytes before the NUL
};

// As ajouter_ligne: appends `ligne` to rapport->texte, which stays
// NUL-terminated.
// REQUIRES: the buffer has room for the text, the line and a NUL.
// O(length of ligne) time, no memory.
void ajouter_ligne_rapide(RapportRapide* rapport, const char* ligne);

// One block for all the memory of a run, aligned on its size, so that the
// kernel can back it with a single huge page.
constexpr std::size_t TAILLE_BLOC = std::size_t{2} << 20;

struct Bloc {
  char* debut;       // TAILLE_BLOC zeroed bytes, or null when none could be had
  bool grande_page;  // the block is backed by one huge page
};

// Maps a zeroed block of TAILLE_BLOC bytes aligned on TAILLE_BLOC.  With
// grandes_pages, asks the kernel for a huge page (madvise MADV_HUGEPAGE);
// where it refuses, or without, the block has ordinary pages.  grande_page
// says which the kernel gave, as seen once its first byte is written.
// O(1) system calls; TAILLE_BLOC bytes of memory, twice that of address
// space until it returns; the kernel zeroes the huge page at once.
Bloc reserver_bloc(bool grandes_pages);

// Gives the block back to the kernel.  REQUIRES: b.debut from reserver_bloc.
// O(1) system calls.
void liberer_bloc(const Bloc& b);

#endif  // BANQUE_RAPIDE_H_
