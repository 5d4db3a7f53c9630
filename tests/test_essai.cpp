// The learner's versions of the hot spots (exercices/) against the naive
// analyses, on the inputs the fast twins are tested on: many small generated
// data sets whose narrow value ranges make ties, repeated identifiers, zero
// and opposite amounts frequent, counts of zero and below, and keys and
// amounts at the ends of their ranges.  The exercise check runs these.
//
// A failure is what the learner reads when the check refuses a version: the
// function, the case, what the naive version returns and what theirs did,
// then a hint where what the test sees is one of the known pitfalls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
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
const std::string SUR_EXTREMES = "on the 6 records at the ends of the integer ranges";

using std::to_string;

// What the learner reads: "FUNCTION, CASE: banque's naive version DOES, yours
// DID", and under it the hint, when the failure is that of a known pitfall.
std::string refus(const std::string& cas, const std::string& naif, const std::string& votre,
                  const std::string& indice = "") {
  return cas + ": banque's naive version " + naif + ", yours " + votre +
         (indice.empty() ? "" : "\nhint: " + indice);
}

// The records a case passes, and how the refusal names them.
struct Cas {
  std::vector<Transaction> t;
  std::int32_t n;
  std::string nom;
};

std::string sur(std::int32_t n) {
  return n <= 0 ? "with n = " + to_string(n) + " (no record to read)"
                : "on " + to_string(n) + (n == 1 ? " record" : " records");
}

class Essais : public JeuxAleatoires {
 protected:
  // Generated records and the count to pass for each trial below NB_ESSAIS,
  // EXTREMES whole for the last.
  Cas cas(int essai, std::int32_t etendue_id, std::int32_t cle_min, std::int32_t cle_max,
          std::int32_t montant_max) {
    if (essai == NB_ESSAIS) {
      return {EXTREMES, static_cast<std::int32_t>(EXTREMES.size()), SUR_EXTREMES};
    }
    auto t = jeu(etendue_id, cle_min, cle_max, montant_max);
    const std::int32_t n = compte(t);
    return {std::move(t), n, sur(n)};
  }
};

// ---- rechercher_par_id

const std::int32_t IDS[] = {-10, -5, -1, 0, 1, 3, 7, 10, MIN32, MAX32};

// The lookups' answers as positions in the records they were given, -1 for
// null: a lookup that keeps an index between calls may answer with an earlier
// call's position in the current records, or with the earlier pointer itself.
struct Appel {
  std::uintptr_t adresse;
  std::int32_t n;
  std::vector<std::int64_t> positions;
};

std::uintptr_t adresse(const Transaction* t) {
  return reinterpret_cast<std::uintptr_t>(t);
}

// The position of r in the records at t, -1 for null, or where it would be if
// it points outside them; MIN64 when it is not at a record's place at all.
std::int64_t position(const Transaction* r, const Transaction* t) {
  if (r == nullptr) {
    return -1;
  }
  const auto ecart = static_cast<std::int64_t>(adresse(r) - adresse(t));
  return ecart % static_cast<std::int64_t>(sizeof(Transaction)) == 0
             ? ecart / static_cast<std::int64_t>(sizeof(Transaction))
             : MIN64;
}

// A lookup's answer; only a pointer to one of the n records is read.
std::string trouve(const Transaction* r, const Transaction* t, std::int32_t n) {
  const std::int64_t i = position(r, t);
  if (i == -1) {
    return "nullptr";
  }
  if (i >= 0 && i < n) {
    return "the record at index " + to_string(i) + " (id " + to_string(t[i].id) + ")";
  }
  return "a pointer outside the " + to_string(std::max(n, 0)) + " records";
}

// The hint when every answer of this case is what the naive version answered
// for an earlier call at the same address or with the same count, one of them
// at least a record: an index kept from that call.
std::string indice_recherche(const std::vector<Appel>& avant, const Transaction* t,
                             std::int32_t n) {
  std::vector<const Transaction*> obtenus;
  for (std::int32_t id : IDS) {
    obtenus.push_back(essai::rechercher_par_id(t, n, id));
  }
  if (std::all_of(obtenus.begin(), obtenus.end(), [](auto r) { return r == nullptr; })) {
    return "";
  }
  for (auto a = avant.rbegin(); a != avant.rend(); ++a) {
    const bool meme_adresse = a->adresse == adresse(t), meme_n = a->n == n;
    bool memes = meme_adresse || meme_n;
    for (std::size_t k = 0; memes && k < obtenus.size(); k++) {
      const std::int64_t p = a->positions[k];
      memes = p == -1 ? obtenus[k] == nullptr
                      : position(obtenus[k], t) == p ||
                            adresse(obtenus[k]) ==
                                a->adresse + static_cast<std::uintptr_t>(p) * sizeof(Transaction);
    }
    if (memes) {
      const std::string ou = meme_adresse && meme_n ? "at the same address, with as many records"
                             : meme_adresse
                                 ? "at the same address (" + to_string(a->n) + " records then)"
                                 : "with as many records, at another address";
      return "yours answers for the records of an earlier call " + ou +
             ": an index kept between calls must be built again whenever the records change, "
             "whatever their address and count";
    }
  }
  return "";
}

// In the first round every case is looked up in one buffer, rewritten from
// case to case: an index kept by the address or the count alone answers from
// earlier records.  In the second, each case is looked up in that buffer,
// then in a copy elsewhere: pointers kept from other records show.
TEST_F(Essais, RechercherParId) {
  std::vector<Transaction> lieu;
  lieu.reserve(64);
  std::vector<Appel> avant;
  for (std::size_t tour = 1; tour <= 2; tour++) {
    for (int essai = 0; essai <= NB_ESSAIS; essai++) {
      const Cas c = cas(essai, 8, 0, 5, 10);
      lieu.assign(c.t.begin(), c.t.end());
      const Transaction* const lieux[] = {lieu.data(), c.t.data()};
      for (std::size_t k = 0; k < tour; k++) {
        const Transaction* t = lieux[k];
        Appel appel{adresse(t), c.n, {}};
        for (std::int32_t id : IDS) {
          const Transaction* attendu = rechercher_par_id(t, c.n, id);
          const Transaction* obtenu = essai::rechercher_par_id(t, c.n, id);
          if (obtenu != attendu) {
            const std::string present =
                attendu ? "present at index " + to_string(attendu - t) : "absent";
            FAIL() << refus("rechercher_par_id, " + c.nom + ", looking up id " + to_string(id) +
                                " (" + present + ")",
                            "returns " + trouve(attendu, t, c.n),
                            "returned " + trouve(obtenu, t, c.n), indice_recherche(avant, t, c.n));
          }
          appel.positions.push_back(position(attendu, t));
        }
        avant.push_back(std::move(appel));
      }
    }
  }
}

// ---- the counts

TEST_F(Essais, NbClientsDistincts) {
  for (int essai = 0; essai <= NB_ESSAIS; essai++) {
    const Cas c = cas(essai, 5, -3, 2005, 10);
    const std::int32_t attendu = nb_clients_distincts(c.t.data(), c.n);
    const std::int32_t obtenu = essai::nb_clients_distincts(c.t.data(), c.n);
    if (obtenu != attendu) {
      FAIL() << refus("nb_clients_distincts, " + c.nom, "returns " + to_string(attendu),
                      "returned " + to_string(obtenu));
    }
  }
}

TEST_F(Essais, NbPairesOpposees) {
  const Cas minimums = {{{0, 0, 0, MIN64},
                         {1, 0, 0, MIN64},
                         {2, 0, 0, -1},
                         {3, 0, 0, 0},
                         {4, 0, 0, 1},
                         {5, 0, 0, MAX64}},
                        6,
                        "on 6 records of amounts INT64_MIN, INT64_MIN, -1, 0, 1, INT64_MAX"};
  for (int essai = 0; essai <= NB_ESSAIS + 1; essai++) {
    const Cas c = essai <= NB_ESSAIS ? cas(essai, 5, 0, 5, entier(0, 4)) : minimums;
    const std::int64_t attendu = nb_paires_opposees(c.t.data(), c.n);
    const std::int64_t obtenu = essai::nb_paires_opposees(c.t.data(), c.n);
    if (obtenu != attendu) {
      FAIL() << refus("nb_paires_opposees, " + c.nom, "returns " + to_string(attendu),
                      "returned " + to_string(obtenu));
    }
  }
}

TEST_F(Essais, NbFaconsRendre) {
  for (std::int32_t nb_pieces = 0; nb_pieces <= 8; nb_pieces++) {
    std::string pieces = nb_pieces == 0 ? "no coin" : "the coins";
    for (std::int32_t rang = 0; rang < nb_pieces; rang++) {
      pieces += (rang == 0 ? " " : ", ") + to_string(valeur_piece(rang));
    }
    for (std::int32_t somme = -5; somme <= 120; somme++) {
      const std::int64_t attendu = nb_facons_rendre(somme, nb_pieces);
      const std::int64_t obtenu = essai::nb_facons_rendre(somme, nb_pieces);
      if (obtenu != attendu) {
        FAIL() << refus("nb_facons_rendre, paying " + to_string(somme) + " with " + pieces,
                        "returns " + to_string(attendu), "returned " + to_string(obtenu));
      }
    }
  }
}

// ---- the totals

// Every entry is rewritten, keys out of range count nowhere, and the entry
// past the table is left alone.
TEST_F(Essais, Totaux) {
  using Totaux = void (*)(const Transaction*, std::int32_t, std::int64_t*);
  const std::tuple<const char*, const char*, Totaux, Totaux, std::int32_t> fonctions[] = {
      {"total_par_client", "clients", essai::total_par_client, total_par_client, NB_CLIENTS},
      {"total_par_jour", "days", essai::total_par_jour, total_par_jour, NB_JOURS},
  };
  for (const auto& [nom, cles, essai_f, naif_f, taille] : fonctions) {
    for (int essai = 0; essai <= NB_ESSAIS; essai++) {
      const std::int32_t bas = essai % 2 == 0 ? -5 : taille - 5,
                         haut = essai % 2 == 0 ? 5 : taille + 3;
      const Cas c = cas(essai, 5, bas, haut, 50);
      const std::string quoi =
          std::string(nom) + ", " + c.nom +
          (essai < NB_ESSAIS && c.n > 0
               ? ", " + std::string(cles) + " " + to_string(bas) + " to " + to_string(haut)
               : "");
      std::vector<std::int64_t> attendu(static_cast<std::size_t>(taille) + 1, 77);
      std::vector<std::int64_t> obtenu(static_cast<std::size_t>(taille) + 1, -77);
      naif_f(c.t.data(), c.n, attendu.data());
      essai_f(c.t.data(), c.n, obtenu.data());
      const auto k = static_cast<std::size_t>(
          std::mismatch(attendu.begin(), attendu.end() - 1, obtenu.begin()).first -
          attendu.begin());
      if (k < static_cast<std::size_t>(taille)) {
        FAIL() << refus(quoi, "sets totaux[" + to_string(k) + "] to " + to_string(attendu[k]),
                        "set it to " + to_string(obtenu[k]));
      }
      if (obtenu.back() != -77) {
        FAIL() << refus(quoi,
                        "leaves totaux[" + to_string(taille) + "], past its " + to_string(taille) +
                            " entries, alone",
                        "wrote " + to_string(obtenu.back()) + " there");
      }
    }
  }
}

// ---- meilleure_periode

std::string fenetre(std::int64_t somme, std::int32_t debut, std::int32_t fin) {
  return to_string(somme) + " for days " + to_string(debut) + " to " + to_string(fin);
}

// The hint when the window named is the naive one a day off at one end and
// is not the window summed, or when the answer is the naive one over every
// day but the last.
std::string indice_periode(const std::vector<std::int64_t>& totaux, std::int32_t nb_jours,
                           std::int32_t debut_naif, std::int32_t fin_naif, std::int64_t somme,
                           std::int32_t debut, std::int32_t fin) {
  const bool autre_somme =
      debut < 0 || fin < debut || fin >= nb_jours ||
      std::accumulate(totaux.begin() + debut, totaux.begin() + fin + 1, std::int64_t{0}) != somme;
  const std::string inclus =
      ": the window from day i to day j holds both, totaux[i .. j], prefix(j + 1) - prefix(i)";
  if (autre_somme && debut == debut_naif && std::abs(fin - fin_naif) == 1) {
    return std::string("yours ends a day ") + (fin < fin_naif ? "early" : "late") + inclus;
  }
  if (autre_somme && fin == fin_naif && std::abs(debut - debut_naif) == 1) {
    return std::string("yours starts a day ") + (debut < debut_naif ? "early" : "late") + inclus;
  }
  std::int32_t d = 0, f = 0;
  if (nb_jours >= 2 && fin_naif == nb_jours - 1 &&
      meilleure_periode(totaux.data(), nb_jours - 1, &d, &f) == somme && d == debut && f == fin) {
    return "yours is the best window without the last day, " + to_string(nb_jours - 1) +
           ": a window may end on day nb_jours - 1";
  }
  return "";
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
    const std::int64_t obtenu = essai::meilleure_periode(totaux.data(), nb_jours, &debut, &fin);
    if (obtenu != naif || debut != debut_naif || fin != fin_naif) {
      std::string quoi = "meilleure_periode, with nb_jours = " + to_string(nb_jours) +
                         " and totaux[0] = " + to_string(totaux[0]);
      if (nb_jours > 0) {
        quoi = "meilleure_periode, on " + to_string(nb_jours) + " days of totals";
        for (std::size_t i = 0; i < totaux.size(); i++) {
          quoi += (i == 0 ? " " : ", ") + to_string(totaux[i]);
        }
      }
      FAIL() << refus(quoi, "returns " + fenetre(naif, debut_naif, fin_naif),
                      "returned " + fenetre(obtenu, debut, fin),
                      indice_periode(totaux, nb_jours, debut_naif, fin_naif, obtenu, debut, fin));
    }
  }
}

// ---- trier_par_montant

std::string enregistrement(const Transaction& x, bool tout) {
  return "(amount " + to_string(x.montant) + ", id " + to_string(x.id) +
         (tout ? ", client " + to_string(x.client) + ", day " + to_string(x.jour) : "") + ")";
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
    const std::string quoi = "trier_par_montant, " + (essai < NB_ESSAIS ? sur(n) : SUR_EXTREMES);
    trier_par_montant(attendu.data(), n);
    essai::trier_par_montant(t.data(), n);
    for (std::size_t i = 0; i < t.size(); i++) {
      if (t[i].montant != attendu[i].montant || t[i].id != attendu[i].id) {
        // Every amount in its place and an id out of it: ties on the amount
        // left in another order than by id.
        const bool egaux = std::equal(t.begin(), t.end(), attendu.begin(),
                                      [](auto& x, auto& y) { return x.montant == y.montant; });
        FAIL() << refus(quoi + ", at position " + to_string(i),
                        "puts " + enregistrement(attendu[i], false) + " there",
                        "put " + enregistrement(t[i], false),
                        egaux ? "the amounts are in order but not the ids among equal amounts: "
                                "ties on the amount go by id, which a sort by amount alone, or "
                                "a pass that is not stable after the one by id, loses"
                              : "");
      }
    }
    const auto tout = [](const Transaction& x, const Transaction& y) {
      return std::tie(x.montant, x.id, x.client, x.jour) <
             std::tie(y.montant, y.id, y.client, y.jour);
    };
    std::sort(t.begin(), t.end(), tout);
    std::sort(attendu.begin(), attendu.end(), tout);
    for (std::size_t i = 0; i < t.size(); i++) {
      if (t[i].client != attendu[i].client || t[i].jour != attendu[i].jour) {
        FAIL() << refus(quoi,
                        "keeps each record whole, such as " + enregistrement(attendu[i], true),
                        "holds " + enregistrement(t[i], true) + " in its place");
      }
    }
  }
}

// ---- ajouter_ligne

TEST_F(Essais, AjouterLigne) {
  std::vector<char> naif(4096, '#'), texte(4096, '#');
  naif[0] = '\0';
  texte[0] = '\0';
  RapportRapide rapport{texte.data(), 0};
  for (int essai = 0; essai < 200; essai++) {
    const std::string ligne(static_cast<std::size_t>(entier(0, 15)),
                            static_cast<char>('a' + essai % 26));
    const std::string quoi = "ajouter_ligne, appending line " + to_string(essai) + " (\"" + ligne +
                             "\") to a report of " + to_string(longueur(naif.data())) +
                             " characters";
    ajouter_ligne(naif.data(), ligne.c_str());
    essai::ajouter_ligne(&rapport, ligne.c_str());
    const auto attendue = static_cast<std::size_t>(longueur(naif.data()));
    if (std::strcmp(texte.data(), naif.data()) != 0) {
      const auto k = static_cast<std::size_t>(
          std::mismatch(naif.begin(), naif.end(), texte.begin()).first - naif.begin());
      FAIL() << refus(quoi, "makes it " + to_string(attendue) + " characters long",
                      "made it " + to_string(std::strlen(texte.data())) +
                          " characters long, different from character " + to_string(k) + " on");
    }
    if (texte[attendue + 1] != '#') {
      FAIL() << refus(
          quoi, "leaves the byte after the report's NUL alone",
          "wrote " + to_string(static_cast<unsigned char>(texte[attendue + 1])) + " there");
    }
  }
}

}  // namespace
