/*
 * Runs the analyses on small hand-made tables of cases and on the generated data set, and compares
 * the results with expected values. The helpers at the top build records in which the fields a
 * test does not care about are zero. Tests on the generated data share one block filled on first
 * use, so their expected positions and counts hold only while the seed, the order of draws and the
 * record count stay the same. The totals tests share a fixture whose marked arrays reveal entries
 * left unwritten and writes past the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "analyses.h"

namespace {

constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();

Transaction record(std::int32_t id, std::int32_t client, std::int32_t jour, std::int64_t montant) {
  return Transaction{id, client, jour, montant};
}

std::vector<Transaction> par_clients(const std::vector<std::int32_t>& clients) {
  std::vector<Transaction> t;
  for (std::int32_t c : clients) {
    t.push_back(record(0, c, 0, 0));
  }
  return t;
}

// The records share id 0, so only their positions tell them apart when opposite amounts are
// paired.
std::vector<Transaction> par_montants(const std::vector<std::int64_t>& montants) {
  std::vector<Transaction> t;
  for (std::int64_t m : montants) {
    t.push_back(record(0, 0, 0, m));
  }
  return t;
}

// The run's data set, generated once.  Nothing else in this program draws
// from the generator, so this is the same data set as the program's.
const Transaction* jeu_du_run() {
  // The static is initialised on the first call and later calls return the same pointer. The block
  // is kept until the process ends, and the const keeps a test from sorting or editing data that
  // the other tests rely on.
  static const Transaction* const t = generer_transactions(NB_TRANSACTIONS);
  return t;
}

// ---------------------------------------------------------------- lookup

TEST(RechercherParId, OnTheRunsDataSet) {
  const Transaction* t = jeu_du_run();
  // Generated ids are a permutation of 0 .. 29999, so 0 and 29999 are the extreme ids present,
  // while 30000 and -1 are the nearest absent ones on either side.
  const struct {
    std::int32_t id;
    std::int32_t position;  // -1: not found
  } cas[] = {{0, 29087}, {1, 6883}, {14671, 0}, {29999, 25527}, {30000, -1}, {-1, -1}};
  for (const auto& c : cas) {
    const Transaction* trouve = rechercher_par_id(t, NB_TRANSACTIONS, c.id);
    if (c.position < 0) {
      EXPECT_EQ(trouve, nullptr) << "id " << c.id;
    } else {
      // Comparing addresses checks that the result points into the caller's array, at the exact
      // position, and not at a copy.
      EXPECT_EQ(trouve, t + c.position) << "id " << c.id;
    }
  }
}

TEST(RechercherParId, ReadsOnlyTheFirstNRecords) {
  // Position 0 holds id 14671. Id 1599 exists too, the ids being a permutation, but further on, so
  // a search limited to one record must miss it. With a count of 0 or -5 even the record at
  // position 0 must not be found.
  const Transaction* t = jeu_du_run();
  EXPECT_EQ(rechercher_par_id(t, 1, 14671), t);
  EXPECT_EQ(rechercher_par_id(t, 1, 1599), nullptr);
  EXPECT_EQ(rechercher_par_id(t, 0, 14671), nullptr);
  EXPECT_EQ(rechercher_par_id(t, -5, 14671), nullptr);
}

TEST(RechercherParId, LowestPositionWinsOnRepeatedIdentifiers) {
  const Transaction t[] = {record(7, 0, 0, 1), record(7, 0, 0, 2), record(8, 0, 0, 3)};
  EXPECT_EQ(rechercher_par_id(t, 3, 7), &t[0]);
  EXPECT_EQ(rechercher_par_id(t, 3, 8), &t[2]);
}

// ---------------------------------------------------------------- ordering

// The comparator is private; sorting two records shows its verdict: a pair
// is swapped exactly when the first compares greater than the second.
bool avant(const Transaction& a, const Transaction& b) {
  // b goes in first, so a can only end up in front if the sort moves it there. Only id and amount
  // are compared afterwards, so a and b must differ in at least one of them for the answer to mean
  // anything.
  Transaction t[] = {b, a};
  trier_par_montant(t, 2);
  return t[0].id == a.id && t[0].montant == a.montant;
}

TEST(TrierParMontant, OrdersByAmountThenIdentifierAtTheExtremes) {
  // The extreme values rule out a comparator that subtracts: MIN32 - MAX32 wraps to 1 in 32 bits,
  // and MIN64 - MAX64 wraps to 1 in 64 bits, which would put the smaller record last. The case
  // with MAX32 beside MIN64 has the ids in the opposite order to the amounts, so the amount must
  // win.
  const struct {
    Transaction petit, grand;
  } cas[] = {
      {record(1, 0, 0, 5), record(2, 0, 0, 5)},
      {record(9, 0, 0, -7764), record(0, 0, 0, 7764)},  // the amount decides first
      {record(5, 0, 0, MIN64), record(5, 0, 0, MAX64)},
      {record(MIN32, 0, 0, 3), record(MAX32, 0, 0, 3)},
      {record(MAX32, 0, 0, MIN64), record(MIN32, 0, 0, MAX64)},
      {record(8944, 287, 855, 41319), record(16989, 754, 685, 41319)},
  };
  // Both directions are tried: the first call starts from {grand, petit} and needs a swap, the
  // second starts from {petit, grand} and needs none. A sort that always swapped, or never did,
  // would fail one of them.
  for (const auto& c : cas) {
    EXPECT_TRUE(avant(c.petit, c.grand)) << c.petit.id << " / " << c.grand.id;
    EXPECT_FALSE(avant(c.grand, c.petit)) << c.grand.id << " / " << c.petit.id;
  }
}

TEST(TrierParMontant, SortsTheSixFirstRecordsMovingWholeRecords) {
  Transaction t[] = {
      record(4, 65, 522, 39917),   record(1, 556, 981, -30661), record(3, 670, 840, -7764),
      record(2, 1963, 128, 13559), record(5, 367, 161, -46120), record(0, 1991, 970, 6462),
  };
  trier_par_montant(t, 6);
  const std::int32_t ids[] = {5, 1, 3, 0, 2, 4};
  const std::int64_t montants[] = {-46120, -30661, -7764, 6462, 13559, 39917};
  // The client shows that a record's fields travel together: amount -46120 starts at position 4
  // with id 5 and client 367, and all three must arrive at position 0.
  const std::int32_t clients[] = {367, 556, 670, 1991, 1963, 65};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(t[i].id, ids[i]) << "position " << i;
    EXPECT_EQ(t[i].montant, montants[i]) << "position " << i;
    EXPECT_EQ(t[i].client, clients[i]) << "position " << i;
  }
}

TEST(TrierParMontant, EmptyCountChangesNothing) {
  // The two records are out of order, so a sort that ignored the count would bring id 1 to the
  // front.
  Transaction t[] = {record(2, 0, 0, 9), record(1, 0, 0, 1)};
  trier_par_montant(t, 0);
  EXPECT_EQ(t[0].id, 2);
}

// ---------------------------------------------------------------- distinct clients

TEST(NbClientsDistincts, Table) {
  // n is held apart from the vector's length so that it can be shorter, zero or negative. For {5,
  // 3, 5, 7} with n = 2 only 5 and 3 are seen, giving 2, where the whole list would give 3.
  const struct {
    std::vector<std::int32_t> clients;
    std::int32_t n;
    std::int32_t attendu;
  } cas[] = {
      {{5, 3, 5, 7, 3}, 5, 3},
      {{4, 4, 4, 4}, 4, 1},
      {{42}, 1, 1},
      {{1, 2, 3, 4}, 4, 4},
      {{-1, 2000, -1, 0, 5000}, 5, 4},  // any 32-bit value is a client number
      {{MIN32, MAX32, MIN32}, 3, 2},
      {{5, 3, 5, 7}, 2, 2},  // records past n are not read
      {{1, 2}, 0, 0},
      {{1, 2}, -3, 0},
  };
  for (const auto& c : cas) {
    const auto t = par_clients(c.clients);
    EXPECT_EQ(nb_clients_distincts(t.data(), c.n), c.attendu) << "n = " << c.n;
  }
}

TEST(NbClientsDistincts, TheRunsDataSetUsesEveryClient) {
  EXPECT_EQ(nb_clients_distincts(jeu_du_run(), NB_TRANSACTIONS), NB_CLIENTS);
}

// ---------------------------------------------------------------- totals

// Arrays one entry longer than the function fills, pre-filled with a marker,
// show that every entry is rewritten and the one past the end is not.
class Totaux : public ::testing::Test {
 protected:
  // Any nonzero value that no expected total equals would do: an entry the function skips then
  // differs from both 0 and a real total.
  static constexpr std::int64_t MARQUE = 0x5A5A5A5A;
  // GoogleTest calls this before each test, and the tests that loop over cases call it again
  // themselves. assign overwrites the existing entries as well as setting the size, so no earlier
  // total survives.
  void SetUp() override {
    clients.assign(NB_CLIENTS + 1, MARQUE);
    jours.assign(NB_JOURS + 1, MARQUE);
  }
  std::vector<std::int64_t> clients;
  std::vector<std::int64_t> jours;
};

// Records keyed at both ends of the range and just outside it, by client
// then by day: out-of-range keys count nowhere and the entry past the array
// keeps its marker.
TEST_F(Totaux, OutOfRangeKeysAreIgnored) {
  // One body serves both functions: each row pairs a total with a lambda that puts the key in the
  // matching field and leaves the other key at 0. The lambdas capture nothing, which is what lets
  // them convert to plain function pointers.
  const struct {
    const char* cle;
    void (*total)(const Transaction*, std::int32_t, std::int64_t*);
    std::int32_t nb_cles;
    Transaction (*enregistrement)(std::int32_t cle, std::int64_t montant);
  } cas[] = {
      {"client", total_par_client, NB_CLIENTS,
       [](std::int32_t cle, std::int64_t montant) { return record(0, cle, 0, montant); }},
      {"jour", total_par_jour, NB_JOURS,
       [](std::int32_t cle, std::int64_t montant) { return record(0, 0, cle, montant); }},
  };
  for (const auto& c : cas) {
    SetUp();
    const std::int32_t dernier = c.nb_cles - 1;
    const Transaction t[] = {c.enregistrement(0, 10),         c.enregistrement(dernier, 20),
                             c.enregistrement(c.nb_cles, 30), c.enregistrement(-1, 40),
                             c.enregistrement(0, 50),         c.enregistrement(7, -8)};
    // The key count identifies the array, which works because NB_CLIENTS and NB_JOURS differ.
    std::vector<std::int64_t>& totaux = c.nb_cles == NB_CLIENTS ? clients : jours;
    c.total(t, 6, totaux.data());
    for (std::int32_t k = 0; k < c.nb_cles; k++) {
      // Key 0 receives 10 + 50 = 60, key 7 receives -8 and the last key 20. The 30 at nb_cles and
      // the 40 at -1 must appear nowhere, so the remaining entries are 0.
      const std::int64_t attendu = k == 0 ? 60 : k == 7 ? -8 : k == dernier ? 20 : 0;
      ASSERT_EQ(totaux[static_cast<std::size_t>(k)], attendu) << c.cle << " " << k;
    }
    EXPECT_EQ(totaux[static_cast<std::size_t>(c.nb_cles)], MARQUE) << c.cle << " past the end";
  }
}

TEST_F(Totaux, OppositeAmountsCancel) {
  // Because the arrays start at the marker, a 0 in entry 3 has to come from clearing it and then
  // adding 5 and -5.
  const Transaction t[] = {record(0, 3, 3, 5), record(0, 3, 3, -5)};
  total_par_client(t, 2, clients.data());
  total_par_jour(t, 2, jours.data());
  EXPECT_EQ(clients[3], 0);
  EXPECT_EQ(jours[3], 0);
}

TEST_F(Totaux, EmptyCountsClearEveryEntry) {
  const Transaction t[] = {record(0, 1, 1, 99)};
  for (std::int32_t n : {0, -2}) {
    // Without this reset the second count would find the zeros written by the first, and would
    // pass even if a negative count cleared nothing.
    SetUp();
    total_par_client(t, n, clients.data());
    total_par_jour(t, n, jours.data());
    for (std::int32_t k = 0; k < NB_CLIENTS; k++) {
      // ASSERT ends the test at the first wrong entry, where EXPECT could print thousands of
      // failures.
      ASSERT_EQ(clients[static_cast<std::size_t>(k)], 0) << "n = " << n << ", client " << k;
    }
    for (std::int32_t k = 0; k < NB_JOURS; k++) {
      ASSERT_EQ(jours[static_cast<std::size_t>(k)], 0) << "n = " << n << ", jour " << k;
    }
    EXPECT_EQ(clients[NB_CLIENTS], MARQUE);
    EXPECT_EQ(jours[NB_JOURS], MARQUE);
  }
}

// Generated clients and days are in range, so each record counts once in each array and both sums
// must equal the direct one.
TEST_F(Totaux, TheRunsTotalsAddUpToTheSumOfAmounts) {
  const Transaction* t = jeu_du_run();
  total_par_client(t, NB_TRANSACTIONS, clients.data());
  total_par_jour(t, NB_TRANSACTIONS, jours.data());
  std::int64_t somme = 0, par_client = 0, par_jour = 0;
  for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++)
    somme += t[i].montant;
  for (std::int32_t k = 0; k < NB_CLIENTS; k++)
    par_client += clients[static_cast<std::size_t>(k)];
  for (std::int32_t k = 0; k < NB_JOURS; k++)
    par_jour += jours[static_cast<std::size_t>(k)];
  EXPECT_EQ(par_client, somme);
  EXPECT_EQ(par_jour, somme);
}

// ---------------------------------------------------------------- best period

TEST(MeilleurePeriode, Table) {
  // A window runs from debut to fin, both included. In {-1, 4, -1, 5, -10} days 1 to 3 give 4 - 1
  // + 5 = 8. In {-3, 2, 0, 1, -9, 3} days 1 to 3 give 3 and so does day 5 alone, and the earlier
  // one is expected. When nb_jours is zero or negative the expected result is still the first
  // entry with window 0 .. 0, so the array needs at least one entry.
  const struct {
    std::vector<std::int64_t> totaux;
    std::int32_t nb_jours;
    std::int64_t meilleur;
    std::int32_t debut, fin;
  } cas[] = {
      {{3, -3, 3}, 3, 3, 0, 0},  // (0, 2) and (2, 2) tie later
      {{1, -1, 1, -1}, 4, 1, 0, 0},
      {{0, 0, 0}, 3, 0, 0, 0},
      {{-2, -2}, 2, -2, 0, 0},
      {{-5, -2, -7}, 3, -2, 1, 1},  // all negative: the best single day
      {{7}, 1, 7, 0, 0},
      {{-4}, 1, -4, 0, 0},
      {{-1, 4, -1, 5, -10}, 5, 8, 1, 3},
      {{5, -10, 5}, 3, 5, 0, 0},
      {{2, -1, 2}, 3, 3, 0, 2},
      {{-3, 1, 2}, 3, 3, 1, 2},
      {{-3, 2, 0, 1, -9, 3}, 6, 3, 1, 3},  // ties go to the earliest window
      {{9}, 0, 9, 0, 0},                   // no day searched
      {{9}, -4, 9, 0, 0},
      {{9, 100}, 1, 9, 0, 0},  // entries past nb_jours are not read
  };
  for (const auto& c : cas) {
    // 77 is no expected bound, so an output the function fails to write is noticed.
    std::int32_t debut = 77, fin = 77;
    // The pointer difference &c - cas is the index of the row, which names the failing case.
    EXPECT_EQ(meilleure_periode(c.totaux.data(), c.nb_jours, &debut, &fin), c.meilleur)
        << "cas " << &c - cas;
    EXPECT_EQ(debut, c.debut) << "cas " << &c - cas;
    EXPECT_EQ(fin, c.fin) << "cas " << &c - cas;
  }
}

// ---------------------------------------------------------------- opposite pairs

TEST(NbPairesOpposees, Table) {
  // Pairs are counted by position, so repeats multiply: {5, -5, 5, -5} gives 2 * 2 = 4, and three
  // zeros give 3 * 2 / 2 = 3. In the row starting with 39917, that amount pairs with two opposites
  // and the two zeros pair once, making 3. MIN64 has no opposite in 64 bits, so it must never be
  // paired, not even with itself.
  const struct {
    std::vector<std::int64_t> montants;
    std::int32_t n;
    std::int64_t attendu;
  } cas[] = {
      {{}, 0, 0},
      {{0}, 1, 0},  // a record is not its own partner
      {{0, 0}, -1, 0},
      {{0, 0}, 2, 1},
      {{0, 0, 0}, 3, 3},
      {{5, 5}, 2, 0},
      {{5, -5}, 2, 1},
      {{-5, 5}, 2, 1},
      {{5, -5, 5, -5}, 4, 4},
      {{39917, -39917, -39917, 0, 7, 0}, 6, 3},
      {{50000, -50000, 1, 2, -3}, 5, 1},
      {{1, -1, 1, -1}, 3, 2},  // the record at position 3 is not read
      // At the ends of the 64-bit range, where a plain sum would overflow.
      {{MIN64, -1}, 2, 0},
      {{MIN64, MIN64}, 2, 0},  // their sum is -2^64, not 0
      {{MIN64, MAX64}, 2, 0},
      {{MIN64, 0, 1}, 3, 0},
      {{MAX64, -MAX64}, 2, 1},
      {{-MAX64, MIN64, MAX64, MIN64, MAX64}, 5, 2},
  };
  for (const auto& c : cas) {
    // For the empty row data() may be null, so this also checks that a count of 0 is accepted with
    // such a pointer.
    const auto t = par_montants(c.montants);
    EXPECT_EQ(nb_paires_opposees(t.data(), c.n), c.attendu) << "cas " << &c - cas;
  }
}

// ---------------------------------------------------------------- change-making

TEST(NbFaconsRendre, Table) {
  // A sum of 0 has one way, using no coin, even with no kinds of coin; a negative sum has none.
  // The large rows check each other: the ways to make 400 with eight kinds are those with seven
  // kinds plus those that use the eighth at least once, 1886815 + 73682 = 1960497, where 73682 is
  // the row for 200.
  const struct {
    std::int32_t somme, nb_pieces;
    std::int64_t attendu;
  } cas[] = {
      {0, 0, 1},     {0, 8, 1},         {-1, 8, 0},        {-1, 0, 0},      {5, 0, 0},
      {1, 1, 1},     {2, 1, 1},         {400, 1, 1},       {3, 2, 2},       {4, 2, 3},
      {400, 2, 201}, {5, 3, 4},         {5, 8, 4},         {10, 8, 11},     {20, 8, 41},
      {50, 8, 451},  {100, 3, 541},     {100, 8, 4563},    {200, 8, 73682}, {300, 8, 471363},
      {400, 0, 0},   {400, 7, 1886815}, {400, 8, 1960497},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(nb_facons_rendre(c.somme, c.nb_pieces), c.attendu)
        << "(" << c.somme << ", " << c.nb_pieces << ")";
  }
}

// ---------------------------------------------------------------- categories

TEST(Categorie, BoundsAndRemainders) {
  // Amounts sit on both sides of each bound, such as -20001 and -20000. Days 12 and 999 both leave
  // 5 when divided by 7 and fall with day 5, while 998 leaves 4 and falls with day 4. Day -2 tests
  // the sign of the remainder: C++ gives -2 % 7 = -2, so it does not count as a 5 and category 2
  // is expected.
  const struct {
    std::int32_t client, jour;
    std::int64_t montant;
    std::int32_t attendue;
  } cas[] = {
      // below -20000, by the day of the week
      {10, 5, -20001, 1},
      {10, 6, -20001, 1},
      {10, 4, -20001, 2},
      {10, 7, -20001, 2},
      {10, 0, -20001, 2},
      {10, 12, -20001, 1},
      {10, 13, -20001, 1},
      {10, 998, -20001, 2},
      {10, 999, -20001, 1},
      {0, 5, -50000, 1},
      {0, 0, -50000, 2},
      // -20000 .. -5001: neither client nor day
      {10, 5, -20000, 3},
      {10, 5, -5001, 3},
      // -5000 .. -1, by the client
      {0, 0, -5000, 4},
      {10, 0, -5000, 4},
      {15, 0, -5000, 5},
      {1990, 3, -1, 4},
      {1999, 3, -1, 5},
      // zero
      {0, 0, 0, 0},
      {15, 5, 0, 0},
      // 1 .. 1000
      {1, 0, 1, 11},
      {0, 0, 1000, 11},
      // 1001 .. 10000, by the day of the month
      {0, 0, 1001, 9},
      {0, 30, 1001, 9},
      {0, 60, 1001, 9},
      {0, 990, 1001, 9},
      {0, 1, 1001, 10},
      {0, 31, 1001, 10},
      {0, 999, 1001, 10},
      {0, 30, 10000, 9},
      // 10001 .. 30000
      {0, 0, 10001, 8},
      {0, 5, 30000, 8},
      // above 30000, by client and day
      {20, 4, 30001, 6},
      {20, 5, 30001, 7},
      {20, 6, 30001, 7},
      {20, 7, 30001, 6},
      {20, 11, 30001, 6},
      {20, 12, 30001, 7},
      {15, 0, 30001, 7},
      {0, 0, 50000, 6},
      {1990, 998, 50000, 6},
      {1, 0, 50000, 7},
      // negative numbers: remainders truncate toward zero
      {10, -2, -20001, 2},
      {10, -5, -20001, 2},
      {10, -6, -20001, 2},
      {-10, -1, 30001, 6},
      {-10, -6, 30001, 6},
      {-7, 0, 30001, 7},
      {0, -30, 1001, 9},
      {0, -1, 1001, 10},
      {-10, 0, -1, 4},
      {-1, 0, -1, 5},
      // extreme amounts
      {0, 5, MIN64, 1},
      {0, 4, MIN64, 2},
      {0, 0, MAX64, 6},
      {3, 0, MAX64, 7},
      {MIN32, MIN32, MIN64, 2},
      {MIN32, MAX32, MAX64, 7},
  };
  for (const auto& c : cas) {
    // The id is the same in every row, so the expected category rests on client, day and amount
    // alone.
    const Transaction t = record(123, c.client, c.jour, c.montant);
    EXPECT_EQ(categorie(&t), c.attendue)
        << "(" << c.client << ", " << c.jour << ", " << c.montant << ")";
  }
}

TEST(Categorie, CountsOverTheRunsDataSet) {
  const Transaction* t = jeu_du_run();
  const std::int32_t premieres[] = {7, 2, 3, 8, 2, 10};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(categorie(&t[i]), premieres[i]) << "position " << i;
  }
  std::int32_t comptes[NB_CATEGORIES] = {};
  for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
    const std::int32_t c = categorie(&t[i]);
    // These bounds are asserted before c is used as an index, since a value outside them would
    // write outside comptes.
    ASSERT_GE(c, 0);
    ASSERT_LT(c, NB_CATEGORIES);
    comptes[c]++;
  }
  // The counts add up to 30000, one category per record. They are tied to the generated data, so a
  // change to the seed, the draws or NB_TRANSACTIONS means computing them again.
  const std::int32_t attendus[NB_CATEGORIES] = {0,   2538, 6504, 4470, 155,  1399,
                                                453, 5504, 5942, 86,   2630, 319};
  for (std::int32_t c = 0; c < NB_CATEGORIES; c++) {
    EXPECT_EQ(comptes[c], attendus[c]) << "categorie " << c;
  }
}

}  // namespace
