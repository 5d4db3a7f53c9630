// Each fast function against its naive twin, on many generated inputs whose
// small value ranges make ties, repeated identifiers, zero amounts and
// equal-and-opposite amounts frequent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "analyses.h"
#include "execution.h"
#include "jeux_aleatoires.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"

namespace {

constexpr int NB_ESSAIS = 400;

// nb_paires_opposees_triees over a sorted copy of the first n records.
std::int64_t paires_une_fois_triees(const Transaction* t, std::int32_t n) {
  // One record more than sorted: qsort takes no null pointer, even for none.
  std::vector<Transaction> triee(static_cast<std::size_t>(std::max(n, 0)) + 1);
  std::copy(t, t + std::max(n, 0), triee.begin());
  trier_par_montant(triee.data(), std::max(n, 0));
  const std::int64_t nb = nb_paires_opposees_triees(triee.data(), n);
  // The same with room lent for a table of the amounts, dirty beforehand.
  std::vector<std::int32_t> place(1000, 7);
  EXPECT_EQ(nb_paires_opposees_triees(triee.data(), n, place.data(), place.size()), nb)
      << "with room lent, n = " << n;
  return nb;
}

// The run's queries done the naive way: nb identifiers drawn from *etat,
// which is left after them, each looked up by a linear scan.
std::int64_t somme_naive(const std::vector<Transaction>& t, std::uint64_t* etat, std::int32_t nb) {
  const auto n = static_cast<std::int32_t>(t.size());
  std::int64_t somme = 0;
  for (std::int32_t q = 0; q < nb; q++) {
    const Transaction* trouvee = rechercher_par_id(t.data(), n, prochain_identifiant(etat));
    somme += trouvee != nullptr ? trouvee->montant : 0;
  }
  return somme;
}

class Jumeaux : public JeuxAleatoires {};

TEST_F(Jumeaux, RechercherParId) {
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    const auto t = jeu(8, 0, 5, 10);
    const std::int32_t n = compte(t);
    const IndexParId index = indexer_par_id(t.data(), n);
    for (std::int32_t id = -10; id <= 10; id++) {
      ASSERT_EQ(rechercher_par_id_rapide(index, id), rechercher_par_id(t.data(), n, id))
          << "essai " << essai << ", n = " << n << ", id " << id;
    }
  }
}

// The run's queries against records that hold some of the identifiers drawn,
// some twice, the smallest and the largest among them, and some never drawn:
// the sum and the generator's state after.
TEST_F(Jumeaux, SommeDesRequetes) {
  constexpr std::int32_t NB_REQUETES = 3000;
  for (int essai = 0; essai < 4; essai++) {
    const std::uint64_t graine = GRAINE_REQUETES + static_cast<std::uint64_t>(essai);
    std::vector<std::int32_t> tirages;
    for (std::uint64_t etat = graine; tirages.size() < NB_REQUETES;) {
      tirages.push_back(prochain_identifiant(&etat));
    }
    std::vector<Transaction> t(2000);
    for (auto& x : t) {
      const auto k = static_cast<std::size_t>(entier(0, NB_REQUETES - 1));
      // The last draw of amounts wider than 32 bits, which take a table of
      // 64-bit values.
      const std::int64_t montant = std::int64_t{entier(-50000, 50000)} << (essai == 3 ? 20 : 0);
      x = {entier(0, 3) == 0 ? entier(-5, -1) : tirages[k], 0, 0, montant};
    }
    t[0].id = *std::min_element(tirages.begin(), tirages.end());
    t[1].id = *std::max_element(tirages.begin(), tirages.end());
    const auto n = static_cast<std::int32_t>(t.size());
    std::uint64_t etat_naif = graine;
    const std::int64_t attendue = somme_naive(t, &etat_naif, NB_REQUETES);
    std::uint64_t etat = graine;
    EXPECT_EQ(somme_des_requetes_rapide(indexer_par_id(t.data(), n), &etat, NB_REQUETES), attendue)
        << "hashed index, essai " << essai;
    EXPECT_EQ(etat, etat_naif) << "the generator's state after the draws";
    // The table of amounts in its own memory, in a lent place dirty
    // beforehand, and in one too small for it; an odd number of queries too.
    // Room for 64-bit values one 32-bit value off their alignment.
    std::vector<std::int32_t> grande(2 * (NB_TRANSACTIONS + 16) + 1, 7), petite(10, 7);
    for (std::vector<std::int32_t>* place :
         {static_cast<std::vector<std::int32_t>*>(nullptr), &grande, &petite}) {
      etat = graine;
      EXPECT_EQ(somme_des_requetes_directe(t.data(), n, &etat, NB_REQUETES,
                                           place != nullptr ? place->data() : nullptr,
                                           place != nullptr ? place->size() : 0),
                attendue)
          << "table of amounts, essai " << essai << ", room lent "
          << (place != nullptr ? place->size() : 0);
      EXPECT_EQ(etat, etat_naif) << "the generator's state after the draws";
    }
    std::uint64_t etat_impair = graine;
    std::uint64_t etat_naif_impair = graine;
    const std::int64_t attendue_impaire = somme_naive(t, &etat_naif_impair, 7);
    EXPECT_EQ(somme_des_requetes_directe(t.data(), n, &etat_impair, 7), attendue_impaire);
    EXPECT_EQ(etat_impair, etat_naif_impair) << "after 7 draws";
  }
}

// Records whose identifiers lie far from the queries' 0 .. NB_TRANSACTIONS -
// 1, at both ends of the 32-bit range, or spread too wide for a table.
TEST_F(Jumeaux, SommeDesRequetesAtTheExtremes) {
  constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
  std::uint64_t etat_premier = GRAINE_REQUETES;
  const std::int32_t premier_tire = prochain_identifiant(&etat_premier);
  const std::vector<std::vector<Transaction>> cas = {
      {{MAX32, 0, 0, 1}, {MAX32 - 3, 0, 0, 2}, {MAX32, 0, 0, 4}},
      {{MIN32, 0, 0, 1}, {MIN32 + 2, 0, 0, 2}},
      {{MIN32, 0, 0, 1}, {5, 0, 0, 2}, {MAX32, 0, 0, 4}, {5, 0, 0, 8}},
      {{-2, 0, 0, 1}, {0, 0, 0, 2}, {1, 0, 0, 4}, {NB_TRANSACTIONS - 1, 0, 0, 8}},
      // The first query draws one past the largest identifier: the table's
      // end.
      {{premier_tire - 90, 0, 0, 1}, {premier_tire - 1, 0, 0, 2}, {premier_tire - 1, 0, 0, 4}},
      // The same with an amount wider than 32 bits.
      {{premier_tire - 90, 0, 0, std::int64_t{1} << 40},
       {premier_tire - 1, 0, 0, 2},
       {premier_tire - 1, 0, 0, 4}},
  };
  for (std::size_t c = 0; c < cas.size(); c++) {
    const auto& t = cas[c];
    const auto n = static_cast<std::int32_t>(t.size());
    std::uint64_t etat_naif = GRAINE_REQUETES;
    const std::int64_t attendue = somme_naive(t, &etat_naif, NB_TRANSACTIONS);
    // Room lent dirty, more than a small table needs.
    std::vector<std::int32_t> place(1001, 7);
    std::uint64_t etat = GRAINE_REQUETES;
    EXPECT_EQ(
        somme_des_requetes_directe(t.data(), n, &etat, NB_TRANSACTIONS, place.data(), place.size()),
        attendue)
        << "case " << c;
    EXPECT_EQ(etat, etat_naif) << "case " << c;
  }
}

TEST_F(Jumeaux, RechercherParIdAtTheExtremes) {
  const std::int32_t min = std::numeric_limits<std::int32_t>::min();
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const Transaction t[] = {{max, 0, 0, 1}, {min, 0, 0, 2}, {max, 0, 0, 3}};
  const IndexParId index = indexer_par_id(t, 3);
  for (std::int32_t id : {min, max, 0}) {
    EXPECT_EQ(rechercher_par_id_rapide(index, id), rechercher_par_id(t, 3, id)) << id;
  }
}

// Identifiers, clients and days at the ends of the 32-bit range, amounts at
// the ends of the 64-bit range.  No two in-range keys share a record whose
// amounts could overflow their total.
TEST_F(Jumeaux, AgreeAtTheExtremes) {
  constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
  const Transaction t[] = {
      {MAX32, 0, 0, MAX64},
      {MIN32, 1, 1, MIN64},
      {0, MIN32, MAX32, MIN64},
      {MAX32, MAX32, MIN32, -MAX64},
      {-1, NB_CLIENTS - 1, NB_JOURS - 1, 0},
      {1, NB_CLIENTS, NB_JOURS, MAX64},
  };
  const std::int32_t n = std::size(t);

  const IndexParId index = indexer_par_id(t, n);
  for (std::int32_t id : {MIN32, MAX32, 0, -1, 1, 2}) {
    EXPECT_EQ(rechercher_par_id_rapide(index, id), rechercher_par_id(t, n, id)) << "id " << id;
  }
  EXPECT_EQ(nb_clients_distincts_rapide(t, n), nb_clients_distincts(t, n));
  std::vector<std::int64_t> naif(NB_CLIENTS), rapide(NB_CLIENTS);
  total_par_client(t, n, naif.data());
  total_par_client_rapide(t, n, rapide.data());
  EXPECT_EQ(rapide, naif) << "per client";
  total_par_jour(t, n, naif.data());
  total_par_jour_rapide(t, n, rapide.data());
  EXPECT_TRUE(std::equal(naif.begin(), naif.begin() + NB_JOURS, rapide.begin())) << "per day";
  std::int32_t debut_naif = -1, fin_naif = -1, debut = -2, fin = -2;
  EXPECT_EQ(meilleure_periode_rapide(rapide.data(), 16, &debut, &fin),
            meilleure_periode(naif.data(), 16, &debut_naif, &fin_naif));
  EXPECT_EQ(debut, debut_naif);
  EXPECT_EQ(fin, fin_naif);
  EXPECT_EQ(nb_paires_opposees(t, n), 2);  // MAX64 twice against -MAX64
  EXPECT_EQ(nb_paires_opposees_rapide(t, n), nb_paires_opposees(t, n));
  EXPECT_EQ(paires_une_fois_triees(t, n), nb_paires_opposees(t, n));
  EXPECT_EQ(nb_clients_distincts_par_table(t, n), nb_clients_distincts(t, n));
  // Clients and identifiers near the top of the 32-bit range, within a span
  // that a table holds.
  const Transaction bords[] = {{MAX32, MAX32, 0, MAX64},
                               {MAX32 - 1, MAX32 - 3, 0, -MAX64},
                               {MAX32 - 2, MAX32, 0, MAX64},
                               {MAX32, MAX32 - 3, 0, MIN64 + 1}};
  EXPECT_EQ(paires_une_fois_triees(bords, 4), nb_paires_opposees(bords, 4));
  const Transaction minimums[] = {{0, 0, 0, MIN64}, {1, 0, 0, MIN64}, {2, 0, 0, -1},
                                  {3, 0, 0, 0},     {4, 0, 0, 1},     {5, 0, 0, MAX64}};
  EXPECT_EQ(paires_une_fois_triees(minimums, 6), nb_paires_opposees(minimums, 6));
  EXPECT_EQ(nb_clients_distincts_par_table(bords, 4), nb_clients_distincts(bords, 4));
}

// The run's identifiers are 0 .. NB_TRANSACTIONS - 1, in a table of 65536
// slots (load 0.46).  The multiplicative hash spreads consecutive keys evenly
// and its longest probe sequence is 5 slots; a hash as good as a random one
// would give 16 to 34 at this load (20 simulations), and a poor one runs of
// hundreds or thousands, which every lookup of the run pays for.  12 leaves
// room for a different but still even hash, not for a clustering one.
TEST(IndexParId, ProbeSequencesStayShortOnTheRunsIdentifiers) {
  constexpr std::int32_t SONDE_MAX = 12;
  Transaction* t = generer_transactions(NB_TRANSACTIONS);
  ASSERT_NE(t, nullptr);
  const IndexParId index = indexer_par_id(t, NB_TRANSACTIONS);
  const std::int32_t sonde = sonde_la_plus_longue(index);
  std::free(t);
  EXPECT_GE(sonde, 1);
  EXPECT_LE(sonde, SONDE_MAX) << "the hash clusters the identifiers: lookups probe up to " << sonde
                              << " slots";
}

TEST(IndexParId, ProbeLengthOfSmallTables) {
  EXPECT_EQ(sonde_la_plus_longue(indexer_par_id(nullptr, 0)), 0);
  const Transaction un[] = {{42, 0, 0, 0}};
  EXPECT_EQ(sonde_la_plus_longue(indexer_par_id(un, 1)), 1);
  // Repeated identifiers all lead to the one slot of the first.
  const Transaction memes[] = {{7, 0, 0, 0}, {7, 0, 0, 0}, {7, 0, 0, 0}};
  EXPECT_EQ(sonde_la_plus_longue(indexer_par_id(memes, 3)), 1);
}

TEST_F(Jumeaux, NbClientsDistincts) {
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    const auto t = jeu(5, -3, 2005, 10);
    const std::int32_t n = compte(t);
    const std::int32_t naif = nb_clients_distincts(t.data(), n);
    ASSERT_EQ(nb_clients_distincts_rapide(t.data(), n), naif) << "essai " << essai << ", n = " << n;
    ASSERT_EQ(nb_clients_distincts_par_table(t.data(), n), naif)
        << "table, essai " << essai << ", n = " << n;
  }
}

TEST_F(Jumeaux, TotalsIgnoreOutOfRangeKeysAndRewriteEveryEntry) {
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    // Keys around both ends of each range, negative ones included.
    const bool bas = entier(0, 1) == 0;
    const auto t = bas ? jeu(5, -5, 5, 50) : jeu(5, NB_JOURS - 5, NB_CLIENTS + 3, 50);
    const std::int32_t n = compte(t);
    std::vector<std::int64_t> naif(NB_CLIENTS + 1, 77), rapide(NB_CLIENTS + 1, -77);
    total_par_client(t.data(), n, naif.data());
    total_par_client_rapide(t.data(), n, rapide.data());
    ASSERT_TRUE(std::equal(naif.begin(), naif.end() - 1, rapide.begin())) << "essai " << essai;
    ASSERT_EQ(rapide.back(), -77);

    std::fill(naif.begin(), naif.end(), 77);
    std::fill(rapide.begin(), rapide.end(), -77);
    total_par_jour(t.data(), n, naif.data());
    total_par_jour_rapide(t.data(), n, rapide.data());
    ASSERT_TRUE(std::equal(naif.begin(), naif.begin() + NB_JOURS, rapide.begin()))
        << "essai " << essai;
    ASSERT_EQ(rapide[NB_JOURS], -77);
  }
}

TEST_F(Jumeaux, MeilleurePeriode) {
  for (int essai = 0; essai < 4 * NB_ESSAIS; essai++) {
    const std::int32_t d = entier(1, 25);
    // Every fourth case is all negative; the others have many ties.
    const bool negatifs = essai % 4 == 0;
    std::vector<std::int64_t> totaux(static_cast<std::size_t>(d));
    for (auto& x : totaux) {
      x = negatifs ? entier(-6, -1) : entier(-3, 3);
    }
    const std::int32_t nb_jours = entier(0, 12) == 0 ? entier(-2, 0) : d;
    std::int32_t debut_naif = 77, fin_naif = 77, debut = -1, fin = -1;
    const std::int64_t naif = meilleure_periode(totaux.data(), nb_jours, &debut_naif, &fin_naif);
    ASSERT_EQ(meilleure_periode_rapide(totaux.data(), nb_jours, &debut, &fin), naif)
        << "essai " << essai;
    ASSERT_EQ(debut, debut_naif) << "essai " << essai;
    ASSERT_EQ(fin, fin_naif) << "essai " << essai;
  }
}

TEST_F(Jumeaux, NbPairesOpposees) {
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    const auto t = jeu(5, 0, 5, entier(0, 4));
    const std::int32_t n = compte(t);
    const std::int64_t naif = nb_paires_opposees(t.data(), n);
    ASSERT_EQ(nb_paires_opposees_rapide(t.data(), n), naif) << "essai " << essai << ", n = " << n;
    ASSERT_EQ(paires_une_fois_triees(t.data(), n), naif)
        << "sorted, essai " << essai << ", n = " << n;
  }
}

// A count of 0 or less is an empty input for every twin, as for the naive
// functions; INT32_MIN once made the sorted count read far past the records.
TEST_F(Jumeaux, CountsOfZeroOrLessAreEmptyInputs) {
  const Transaction t[] = {{1, 2, 3, 0}, {2, 3, 4, 0}, {3, 4, 5, -7}, {4, 5, 6, 7}};
  for (const std::int32_t n : {0, -1, -3, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(nb_paires_opposees_triees(t, n), 0) << "count " << n;
    EXPECT_EQ(nb_paires_opposees_rapide(t, n), 0) << "count " << n;
    EXPECT_EQ(nb_clients_distincts_rapide(t, n), 0) << "count " << n;
    EXPECT_EQ(nb_clients_distincts_par_table(t, n), 0) << "count " << n;
    EXPECT_EQ(rechercher_par_id_rapide(indexer_par_id(t, n), 1), nullptr) << "count " << n;
    std::uint64_t etat = GRAINE_REQUETES;
    EXPECT_EQ(somme_des_requetes_directe(t, n, &etat, 3), 0) << "count " << n;
    std::int32_t categories[NB_CATEGORIES] = {};
    compter_categories_triees(t, n, categories);
    EXPECT_TRUE(std::all_of(std::begin(categories), std::end(categories),
                            [](std::int32_t c) { return c == 0; }))
        << "count " << n;
  }
}

// The key (amount, id) orders the records; records that share it may stand
// in either order, so the whole records are compared as sets.
void comparer_tris(std::vector<Transaction> t, const std::string& cas) {
  t.reserve(1);  // qsort takes no null pointer, even for no record
  std::vector<Transaction> attendu = t;
  attendu.reserve(1);
  const auto n = static_cast<std::int32_t>(t.size());
  trier_par_montant(attendu.data(), n);
  // With no room lent, and with the room it needs lent one value past an
  // 8-byte boundary, where its 64-bit words cannot start.
  std::vector<Transaction> sans_place = t;
  trier_par_montant_rapide(sans_place.data(), n);
  std::vector<std::int32_t> place(places_pour_trier(n) + 1, 7);
  trier_par_montant_rapide(t.data(), n, place.data() + 1, place.size() - 1);
  for (std::size_t i = 0; i < t.size(); i++) {
    ASSERT_EQ(sans_place[i].montant, attendu[i].montant) << cas << ", no room, position " << i;
    ASSERT_EQ(sans_place[i].id, attendu[i].id) << cas << ", no room, position " << i;
  }
  for (std::size_t i = 0; i < t.size(); i++) {
    ASSERT_EQ(t[i].montant, attendu[i].montant) << cas << ", position " << i;
    ASSERT_EQ(t[i].id, attendu[i].id) << cas << ", position " << i;
  }
  const auto ordre_complet = [](const Transaction& x, const Transaction& y) {
    return std::tie(x.montant, x.id, x.client, x.jour) <
           std::tie(y.montant, y.id, y.client, y.jour);
  };
  std::sort(t.begin(), t.end(), ordre_complet);
  std::sort(attendu.begin(), attendu.end(), ordre_complet);
  for (std::size_t i = 0; i < t.size(); i++) {
    ASSERT_TRUE(t[i].client == attendu[i].client && t[i].jour == attendu[i].jour)
        << cas << ": a record lost its fields";
  }
}

TEST_F(Jumeaux, TrierParMontant) {
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    comparer_tris(jeu(entier(1, 40), -5, 5, entier(0, 60)), "essai " + std::to_string(essai));
  }
}

TEST_F(Jumeaux, TrierParMontantAtTheExtremes) {
  constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
  // Amounts or identifiers too far apart for one 32-bit key, and the widest
  // spans that still fit in one.
  comparer_tris({{1, 0, 0, MAX64}, {2, 0, 0, MIN64}, {0, 0, 0, 0}, {1, 1, 1, MIN64}}, "amounts");
  comparer_tris({{MAX32, 0, 0, 5}, {MIN32, 0, 0, 5}, {0, 0, 0, -5}}, "identifiers");
  comparer_tris({{0, 0, 0, 4294967295}, {0, 1, 0, 0}, {0, 2, 0, 7}}, "amounts 2^32 - 1 apart");
  comparer_tris({{65535, 0, 0, 65535}, {0, 0, 0, 0}, {7, 0, 0, 65535}, {8, 0, 0, 0}},
                "keys filling 32 bits");
  comparer_tris(std::vector<Transaction>(100, {0, 1, 2, 3}), "one key for every record");
  comparer_tris({}, "empty");
  comparer_tris({{3, 4, 5, 6}}, "one record");
}

// Identifiers that are n distinct values in a span of n, as the generator's
// are, let the sort place the keys by identifier and sort by amount alone,
// in words that hold whole records when they fit, in 32- or 64-bit keys
// otherwise; one identifier repeated must not lose a record.
TEST_F(Jumeaux, TrierParMontantWithIdentifiersInASpanOfN) {
  constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    const std::int32_t n = entier(1, 60);
    const std::int32_t premier = essai % 10 == 0 ? MAX32 - n + 1 : entier(-5, 5);
    // 0: one amount for all; 2^29: amount and position too wide for 32 bits.
    const std::int32_t montant_max = essai % 4 == 1 ? 1 << 29 : entier(0, 6);
    // Clients and days at both ends of their range: no record fits a word.
    const bool larges = essai % 5 == 2;
    const auto cle = [&] { return larges ? (entier(0, 1) == 0 ? MIN32 : MAX32) : entier(0, 3); };
    std::vector<Transaction> t(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; i++) {
      t[static_cast<std::size_t>(i)] = {premier + i, cle(), cle(),
                                        entier(-montant_max, montant_max)};
    }
    for (std::int32_t i = n - 1; i > 0; i--) {
      std::swap(t[static_cast<std::size_t>(i)].id, t[static_cast<std::size_t>(entier(0, i))].id);
    }
    const bool repete = n >= 3 && essai % 3 == 0;
    if (repete) {  // a middle identifier twice: the span stays n
      const auto milieu = std::find_if(t.begin(), t.end(),
                                       [&](const Transaction& x) { return x.id == premier + 1; });
      const auto autre = std::find_if(t.begin(), t.end(), [&](const Transaction& x) {
        return x.id != premier && x.id != premier + (n - 1) && x.id != premier + 1;
      });
      if (autre != t.end()) {
        autre->id = milieu->id;
      }
    }
    comparer_tris(t, "essai " + std::to_string(essai) + (repete ? ", an identifier repeated" : ""));
  }
}

// Amounts at and around every end of categorie's ranges, clients and days of
// both signs, in the order the sort leaves; counts added to those given.
TEST_F(Jumeaux, CompterCategoriesTriees) {
  const std::int64_t bornes[] = {-20001, -20000, -19999, -5001, -5000, -4999, -1,    0,     1,
                                 1000,   1001,   10000,  10001, 30000, 30001, 50000, -50000};
  for (int essai = 0; essai < NB_ESSAIS; essai++) {
    std::vector<Transaction> t(static_cast<std::size_t>(entier(0, 60)));
    for (auto& x : t) {
      const std::int64_t montant =
          entier(0, 1) == 0 ? bornes[entier(0, std::size(bornes) - 1)] : entier(-60000, 60000);
      x = {entier(0, 100), entier(-40, 40), entier(-40, 40), montant};
    }
    const auto n = static_cast<std::int32_t>(t.size());
    t.reserve(1);  // qsort takes no null pointer
    trier_par_montant(t.data(), n);
    std::int32_t attendu[NB_CATEGORIES];
    std::int32_t compte_rapide[NB_CATEGORIES];
    for (std::int32_t c = 0; c < NB_CATEGORIES; c++) {
      attendu[c] = c;
      compte_rapide[c] = c;
    }
    for (const Transaction& x : t) {
      attendu[categorie(&x)]++;
    }
    compter_categories_triees(t.data(), n, compte_rapide);
    for (std::int32_t c = 0; c < NB_CATEGORIES; c++) {
      ASSERT_EQ(compte_rapide[c], attendu[c]) << "essai " << essai << ", categorie " << c;
    }
  }
}

TEST_F(Jumeaux, NbFaconsRendre) {
  for (std::int32_t nb_pieces = 0; nb_pieces <= 8; nb_pieces++) {
    for (std::int32_t somme = -5; somme <= 120; somme++) {
      ASSERT_EQ(nb_facons_rendre_rapide(somme, nb_pieces), nb_facons_rendre(somme, nb_pieces))
          << "(" << somme << ", " << nb_pieces << ")";
    }
  }
  EXPECT_EQ(nb_facons_rendre_rapide(400, 8), 1960497);
  EXPECT_EQ(nb_facons_rendre_rapide(400, 7), 1886815);
}

// Where the naive recursion answers at once, the twin must too, without
// first taking memory in proportion to the sum (16 GiB for the largest).
TEST_F(Jumeaux, NbFaconsRendreAnswersAtOnceWithoutCoinsOrWithANegativeSum) {
  const struct {
    std::int32_t somme, nb_pieces;
    std::int64_t attendu;
  } cas[] = {{INT32_MAX, 0, 0}, {INT32_MIN, 8, 0}, {0, 0, 1}, {-1, 0, 0}};
  for (const auto& c : cas) {
    EXPECT_EQ(nb_facons_rendre_rapide(c.somme, c.nb_pieces), c.attendu)
        << "(" << c.somme << ", " << c.nb_pieces << ")";
  }
}

TEST_F(Jumeaux, AjouterLigneKeepsTheSameText) {
  std::vector<char> naif(4096, '#'), rapide(4096, '#');
  naif[0] = '\0';
  rapide[0] = '\0';
  RapportRapide r{rapide.data(), 0};
  for (int essai = 0; essai < 200; essai++) {
    const std::string ligne(static_cast<std::size_t>(entier(0, 15)),
                            static_cast<char>('a' + essai % 26));
    ajouter_ligne(naif.data(), ligne.c_str());
    ajouter_ligne_rapide(&r, ligne.c_str());
    ASSERT_STREQ(rapide.data(), naif.data()) << "essai " << essai;
    ASSERT_EQ(r.longueur, longueur(naif.data()));
  }
}

}  // namespace

namespace {

TEST(Bloc, AlignedZeroedAndPlainWhenNotAskedForAHugePage) {
  for (const bool grandes : {false, true}) {
    const Bloc b = reserver_bloc(grandes);
    ASSERT_NE(b.debut, nullptr) << "huge page asked: " << grandes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.debut) % TAILLE_BLOC, 0u) << grandes;
    EXPECT_TRUE(std::all_of(b.debut, b.debut + TAILLE_BLOC, [](char c) { return c == 0; }))
        << grandes;
    if (!grandes) {
      EXPECT_FALSE(b.grande_page);
    }
    b.debut[TAILLE_BLOC - 1] = 1;  // the whole block is writable
    liberer_bloc(b);
  }
}

}  // namespace
