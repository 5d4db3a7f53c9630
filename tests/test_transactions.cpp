#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "transactions.h"

namespace {

// The generator's state belongs to the whole process and is never reset, so
// each check that must start from the seed runs in a freshly started copy of
// this test program (GoogleTest's "threadsafe" death-test style re-executes
// it).  The check returns its mismatches; the child prints them and fails.
void depuis_la_graine(const std::function<std::string()>& verification) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string ecarts = verification();
        std::fputs(ecarts.c_str(), stderr);
        std::exit(ecarts.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class Ecarts {
 public:
  template <class A, class B>
  void attendre(const std::string& quoi, const A& obtenu, const B& attendu) {
    if (!(obtenu == attendu)) {
      texte_ << quoi << ": " << obtenu << " au lieu de " << attendu << "\n";
    }
  }
  std::string texte() const { return texte_.str(); }

 private:
  std::ostringstream texte_;
};

// The state is private; the draw that follows a given state shows it.
std::uint64_t tirage_apres(std::uint64_t etat) {
  return (etat * 6364136223846793005ULL + 1442695040888963407ULL) >> 33;
}

struct Enregistrement {
  std::int32_t position, id, client, jour;
  std::int64_t montant;
};

void comparer(Ecarts& e, const Transaction* t, const Enregistrement& attendu) {
  const Transaction& x = t[attendu.position];
  const std::string ou = "position " + std::to_string(attendu.position);
  e.attendre(ou + " id", x.id, attendu.id);
  e.attendre(ou + " client", x.client, attendu.client);
  e.attendre(ou + " jour", x.jour, attendu.jour);
  e.attendre(ou + " montant", x.montant, attendu.montant);
}

TEST(Alea, FirstDrawsFromTheSeed) {
  depuis_la_graine([] {
    Ecarts e;
    e.attendre("tirage 1", alea(), 929392065ULL);
    e.attendre("tirage 2", alea(), 1876398522ULL);
    e.attendre("tirage 3", alea(), 660196518ULL);
    return e.texte();
  });
}

TEST(Alea, DrawsStayBelowTwoToThe31) {
  for (int i = 0; i < 100000; i++) {
    ASSERT_LT(alea(), 1ULL << 31);
  }
}

// Small data sets from the seed: the records, by position, and the state the
// generator is left in, which shows how many draws were made.
struct CasPetitJeu {
  const char* nom;
  std::int32_t n;
  std::vector<Enregistrement> attendus;
  std::uint64_t etat_apres;
};

void PrintTo(const CasPetitJeu& cas, std::ostream* flux) {
  *flux << cas.nom;
}

class PetitsJeux : public ::testing::TestWithParam<CasPetitJeu> {};

TEST_P(PetitsJeux, RecordsAndDrawsFromTheSeed) {
  const CasPetitJeu& c = GetParam();
  depuis_la_graine([&c] {
    Ecarts e;
    Transaction* t = generer_transactions(c.n);
    e.attendre("bloc nul pour n <= 0", t == nullptr, c.n <= 0);
    for (const auto& a : c.attendus) {
      comparer(e, t, a);
    }
    std::free(t);
    e.attendre("tirage suivant", alea(), tirage_apres(c.etat_apres));
    return e.texte();
  });
}

INSTANTIATE_TEST_SUITE_P(
    GenererTransactions, PetitsJeux,
    ::testing::Values(CasPetitJeu{"Zero", 0, {}, 20261020},  // nothing drawn
                      CasPetitJeu{"Negative", -4, {}, 20261020},
                      // Three draws: no mirror decision for the first record, no shuffle.
                      CasPetitJeu{"One", 1, {{0, 0, 65, 522, 39917}}, 5671044915995786853ULL},
                      // The one shuffle draw is even: the identifiers are exchanged.
                      CasPetitJeu{"Two",
                                  2,
                                  {{0, 1, 65, 522, 39917}, {1, 0, 556, 981, -30661}},
                                  5071142367540137668ULL},
                      CasPetitJeu{"Six",
                                  6,
                                  {{0, 4, 65, 522, 39917},
                                   {1, 1, 556, 981, -30661},
                                   {2, 3, 670, 840, -7764},
                                   {3, 2, 1963, 128, 13559},
                                   {4, 5, 367, 161, -46120},
                                   {5, 0, 1991, 970, 6462}},
                                  11119227544890520840ULL}),
    [](const ::testing::TestParamInfo<CasPetitJeu>& cas) { return std::string(cas.param.nom); });

TEST(GenererTransactions, TheRunsDataSet) {
  depuis_la_graine([] {
    Ecarts e;
    Transaction* t = generer_transactions(NB_TRANSACTIONS);
    const Enregistrement attendus[] = {
        {0, 14671, 65, 522, 39917},        {1, 1599, 556, 981, -30661},
        {2, 6833, 670, 840, -7764},        {3, 8, 1963, 128, 13559},
        {4, 9596, 367, 161, -46120},       {5, 9250, 1991, 970, 6462},
        {6, 27750, 706, 165, 24448},       {7, 24021, 453, 264, -1759},
        {8, 25394, 1670, 872, 36751},      {9, 11800, 772, 322, -15995},
        {29995, 22682, 534, 8, -28258},    {29996, 11491, 29, 181, -9277},
        {29997, 17803, 1231, 941, 14426},  {29998, 12061, 1802, 275, 7514},
        {29999, 14494, 1408, 692, -46436}, {29087, 0, 452, 127, -5399},
        {25527, 29999, 1474, 718, 28992},
    };
    for (const auto& a : attendus) {
      comparer(e, t, a);
    }

    std::vector<int> vus(NB_TRANSACTIONS, 0);
    for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
      if (t[i].id < 0 || t[i].id >= NB_TRANSACTIONS ||
          vus[static_cast<std::size_t>(t[i].id)]++ != 0) {
        e.attendre("identifiant unique a la position " + std::to_string(i), t[i].id, -1);
      }
      if (t[i].client < 0 || t[i].client >= NB_CLIENTS || t[i].jour < 0 || t[i].jour >= NB_JOURS ||
          t[i].montant < -50000 || t[i].montant > 50000) {
        e.attendre("champs dans leurs bornes a la position " + std::to_string(i), false, true);
      }
    }
    std::free(t);
    e.attendre("tirage suivant", alea(), tirage_apres(12892686152805078282ULL));
    return e.texte();
  });
}

// Mirrored records are negated copies of an earlier record's amount.  Their
// exact positions follow from the draws, so the first few are pinned down.
TEST(GenererTransactions, MirroredRecordsNegateAnEarlierAmount) {
  depuis_la_graine([] {
    Ecarts e;
    Transaction* t = generer_transactions(NB_TRANSACTIONS);
    const std::pair<int, int> miroirs[] = {{39, 2}, {75, 59}, {80, 70}, {95, 67}};
    for (const auto& [position, modele] : miroirs) {
      e.attendre("miroir " + std::to_string(position), t[position].montant, -t[modele].montant);
    }
    e.attendre("montant 39", t[39].montant, std::int64_t{7764});
    std::free(t);
    return e.texte();
  });
}

}  // namespace
