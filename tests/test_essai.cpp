// The learner's versions of the hot spots (exercices/) against the naive
// analyses, on the inputs the fast twins are tested on: many small generated
// data sets whose narrow value ranges make ties, repeated identifiers, zero
// and opposite amounts frequent, counts of zero and below, and keys and
// amounts at the ends of their ranges.  The exercise check runs these.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "analyses.h"
#include "essai.h"
#include "jeux_aleatoires.h"
#include "rapport.h"
#include "transactions.h"

namespace {

constexpr int NB_ESSAIS = 400;
constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

// Records at the ends of the 32- and 64-bit ranges, two of them with keys
// just inside and just outside the tables of totals.
const std::vector<Transaction> EXTREMES = {
    {MAX32, 0, 0, MAX64},
    {MIN32, 1, 1, MIN64},
    {0, MIN32, MAX32, MIN64},
    {MAX32, MAX32, MIN32, -MAX64},
    {-1, NB_CLIENTS - 1, NB_JOURS - 1, 0},
    {1, NB_CLIENTS, NB_JOURS, MAX64},
};

class Essais : public JeuxAleatoires {};

TEST_F(Essais, RechercherParId) {
  for (int essai = 0; essai <= NB_ESSAIS; essai++) {
    const auto t = essai < NB_ESSAIS ? jeu(8, 0, 5, 10) : EXTREMES;
    const std::int32_t n = essai < NB_ESSAIS ? compte(t) : static_cast<std::int32_t>(t.size());
    for (std::int32_t id : {-10, -5, -1, 0, 1, 3, 7, 10, MIN32, MAX32}) {
      ASSERT_EQ(essai::rechercher_par_id(t.data(), n, id), rechercher_par_id(t.data(), n, id))
          << "essai " << essai << ", n = " << n << ", id " << id;
    }
  }
}

TEST_F(Essais, NbClientsDistincts) {
  for (int essai = 0; essai <= NB_ESSAIS; essai++) {
    const auto t = essai < NB_ESSAIS ? jeu(5, -3, 2005, 10) : EXTREMES;
    const std::int32_t n = essai < NB_ESSAIS ? compte(t) : static_cast<std::int32_t>(t.size());
    ASSERT_EQ(essai::nb_clients_distincts(t.data(), n), nb_clients_distincts(t.data(), n))
        << "essai " << essai << ", n = " << n;
  }
}

// Every entry is rewritten, keys out of range count nowhere, and the entry
// past the table is left alone.
TEST_F(Essais, Totaux) {
  using Totaux = void (*)(const Transaction*, std::int32_t, std::int64_t*);
  const std::tuple<const char*, Totaux, Totaux, std::int32_t> cas[] = {
      {"total_par_client", essai::total_par_client, total_par_client, NB_CLIENTS},
      {"total_par_jour", essai::total_par_jour, total_par_jour, NB_JOURS},
  };
  for (const auto& [nom, essai_f, naif_f, taille] : cas) {
    for (int essai = 0; essai <= NB_ESSAIS; essai++) {
      const bool bas = essai % 2 == 0;
      const auto t = essai == NB_ESSAIS ? EXTREMES
                     : bas              ? jeu(5, -5, 5, 50)
                                        : jeu(5, taille - 5, taille + 3, 50);
      const std::int32_t n = essai < NB_ESSAIS ? compte(t) : static_cast<std::int32_t>(t.size());
      std::vector<std::int64_t> attendu(static_cast<std::size_t>(taille) + 1, 77);
      std::vector<std::int64_t> obtenu(static_cast<std::size_t>(taille) + 1, -77);
      naif_f(t.data(), n, attendu.data());
      essai_f(t.data(), n, obtenu.data());
      ASSERT_TRUE(std::equal(attendu.begin(), attendu.end() - 1, obtenu.begin()))
          << nom << ", essai " << essai << ", n = " << n;
      ASSERT_EQ(obtenu.back(), -77) << nom << " wrote past its table";
    }
  }
}

TEST_F(Essais, MeilleurePeriode) {
  for (int essai = 0; essai < 4 * NB_ESSAIS; essai++) {
    // Every fourth case is all negative; the others have many ties.
    const bool negatifs = essai % 4 == 0;
    std::vector<std::int64_t> totaux(static_cast<std::size_t>(entier(1, 25)));
    for (auto& x : totaux) {
      x = negatifs ? entier(-6, -1) : entier(-3, 3);
    }
    const auto d = static_cast<std::int32_t>(totaux.size());
    const std::int32_t nb_jours = entier(0, 12) == 0 ? entier(-2, 0) : d;
    std::int32_t debut_naif = 77, fin_naif = 77, debut = -1, fin = -1;
    const std::int64_t naif = meilleure_periode(totaux.data(), nb_jours, &debut_naif, &fin_naif);
    ASSERT_EQ(essai::meilleure_periode(totaux.data(), nb_jours, &debut, &fin), naif)
        << "essai " << essai << ", nb_jours = " << nb_jours;
    ASSERT_EQ(debut, debut_naif) << "essai " << essai;
    ASSERT_EQ(fin, fin_naif) << "essai " << essai;
  }
}

TEST_F(Essais, NbPairesOpposees) {
  const std::vector<Transaction> minimums = {{0, 0, 0, MIN64}, {1, 0, 0, MIN64}, {2, 0, 0, -1},
                                             {3, 0, 0, 0},     {4, 0, 0, 1},     {5, 0, 0, MAX64}};
  for (int essai = 0; essai <= NB_ESSAIS + 1; essai++) {
    const auto t = essai < NB_ESSAIS    ? jeu(5, 0, 5, entier(0, 4))
                   : essai == NB_ESSAIS ? EXTREMES
                                        : minimums;
    const std::int32_t n = essai < NB_ESSAIS ? compte(t) : static_cast<std::int32_t>(t.size());
    ASSERT_EQ(essai::nb_paires_opposees(t.data(), n), nb_paires_opposees(t.data(), n))
        << "essai " << essai << ", n = " << n;
  }
}

// Records that share an (amount, id) key may stand in either order, so each
// position is compared on the key, then the records as a whole set.
TEST_F(Essais, TrierParMontant) {
  for (int essai = 0; essai <= NB_ESSAIS; essai++) {
    auto t = essai < NB_ESSAIS ? jeu(entier(1, 40), -5, 5, entier(0, 60)) : EXTREMES;
    t.reserve(1);  // qsort takes no null pointer, even for no record
    auto attendu = t;
    attendu.reserve(1);
    const auto n = static_cast<std::int32_t>(t.size());
    trier_par_montant(attendu.data(), n);
    essai::trier_par_montant(t.data(), n);
    for (std::size_t i = 0; i < t.size(); i++) {
      ASSERT_TRUE(t[i].montant == attendu[i].montant && t[i].id == attendu[i].id)
          << "essai " << essai << ", position " << i;
    }
    const auto tout = [](const Transaction& x, const Transaction& y) {
      return std::tie(x.montant, x.id, x.client, x.jour) <
             std::tie(y.montant, y.id, y.client, y.jour);
    };
    std::sort(t.begin(), t.end(), tout);
    std::sort(attendu.begin(), attendu.end(), tout);
    for (std::size_t i = 0; i < t.size(); i++) {
      ASSERT_TRUE(t[i].client == attendu[i].client && t[i].jour == attendu[i].jour)
          << "essai " << essai << ": a record lost its fields";
    }
  }
}

TEST_F(Essais, NbFaconsRendre) {
  for (std::int32_t nb_pieces = 0; nb_pieces <= 8; nb_pieces++) {
    for (std::int32_t somme = -5; somme <= 120; somme++) {
      ASSERT_EQ(essai::nb_facons_rendre(somme, nb_pieces), nb_facons_rendre(somme, nb_pieces))
          << "(" << somme << ", " << nb_pieces << ")";
    }
  }
}

TEST_F(Essais, AjouterLigne) {
  std::vector<char> naif(4096, '#'), texte(4096, '#');
  naif[0] = '\0';
  texte[0] = '\0';
  RapportRapide rapport{texte.data(), 0};
  for (int essai = 0; essai < 200; essai++) {
    const std::string ligne(static_cast<std::size_t>(entier(0, 15)),
                            static_cast<char>('a' + essai % 26));
    ajouter_ligne(naif.data(), ligne.c_str());
    essai::ajouter_ligne(&rapport, ligne.c_str());
    ASSERT_STREQ(texte.data(), naif.data()) << "after line " << essai;
    ASSERT_EQ(texte[static_cast<std::size_t>(longueur(naif.data())) + 1], '#')
        << "after line " << essai << ": a byte past the NUL was written";
  }
}

}  // namespace
