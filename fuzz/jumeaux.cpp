// Every fast twin against its naive function, on records decoded from the
// fuzzer's bytes.  Each field is drawn from the ends of its type, from a few
// small values (so that ties, repeated identifiers and opposite amounts are
// common) or taken raw; the count passed may be the number of records, 0, a
// negative number or INT32_MIN.  A disagreement aborts.  Inputs on which a
// naive function would itself overflow are skipped for that function only,
// and counted; the counts are printed at exit.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "analyses.h"
#include "execution.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"

namespace {

constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

// The naive functions are quadratic or worse: more records would slow the
// search more than they would widen it.
constexpr std::int32_t NB_MAX = 200;
// The naive change-making recursion is exponential in the sum.
constexpr std::int32_t SOMME_MAX = 120;

constexpr std::array<std::int32_t, 12> BORDS32 = {
    0,        1, -1, MIN32, MAX32, MIN32 + 1, MAX32 - 1, NB_CLIENTS - 1, NB_CLIENTS, NB_JOURS - 1,
    NB_JOURS, 2};
constexpr std::array<std::int64_t, 12> BORDS64 = {0,
                                                  1,
                                                  -1,
                                                  MIN64,
                                                  MAX64,
                                                  MIN64 + 1,
                                                  MAX64 - 1,
                                                  MIN32,
                                                  -std::int64_t{MIN32},
                                                  MAX32,
                                                  -std::int64_t{MAX32},
                                                  2};

struct Sauts {
  std::uint64_t par_client = 0;
  std::uint64_t par_jour = 0;
  std::uint64_t periode = 0;
  std::uint64_t requetes = 0;
  ~Sauts() {
    std::fprintf(
        stderr,
        "jumeaux: inputs skipped where the naive function overflows: "
        "total_par_client %llu, total_par_jour %llu, meilleure_periode %llu, "
        "queries %llu\n",
        static_cast<unsigned long long>(par_client), static_cast<unsigned long long>(par_jour),
        static_cast<unsigned long long>(periode), static_cast<unsigned long long>(requetes));
  }
};
Sauts sauts;

[[noreturn]] void desaccord(const char* fonction, std::int32_t n) {
  std::fprintf(stderr, "jumeaux: %s disagrees with its naive twin (count %d)\n", fonction, n);
  std::abort();
}

template <typename T, std::size_t N>
T valeur(FuzzedDataProvider& octets, const std::array<T, N>& bords) {
  const auto genre = octets.ConsumeIntegralInRange<std::uint8_t>(0, 3);
  if (genre == 0) {
    return bords[octets.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
  }
  if (genre == 1) {
    return octets.ConsumeIntegral<T>();
  }
  return octets.ConsumeIntegralInRange<T>(-4, 4);
}

// The count a caller passes for m records: usually m, sometimes no record at
// all or a negative count.
std::int32_t compte(FuzzedDataProvider& octets, std::int32_t m) {
  switch (octets.ConsumeIntegralInRange<std::uint8_t>(0, 7)) {
    case 0:
      return 0;
    case 1:
      return MIN32;
    case 2:
      return octets.ConsumeIntegralInRange<std::int32_t>(MIN32, -1);
    case 3:
      return -1;
    default:
      return m;
  }
}

// Whether adding the amounts of the records of each key, in order, leaves
// the 64-bit range at some step, as the naive total would.
template <std::int32_t Transaction::*cle>
bool somme_deborde(const std::vector<Transaction>& t, std::int32_t n, std::int32_t nb_cles) {
  std::vector<__int128> sommes(static_cast<std::size_t>(nb_cles), 0);
  for (std::int32_t i = 0; i < n; i++) {
    const std::int32_t k = t[static_cast<std::size_t>(i)].*cle;
    if (k >= 0 && k < nb_cles) {
      __int128& s = sommes[static_cast<std::size_t>(k)];
      s += t[static_cast<std::size_t>(i)].montant;
      if (s < MIN64 || s > MAX64) {
        return true;
      }
    }
  }
  return false;
}

// Whether some window of consecutive days sums beyond the 64-bit range: the
// naive function adds every window, one day at a time.
bool fenetre_deborde(const std::vector<std::int64_t>& totaux, std::int32_t nb_jours) {
  for (std::int32_t i = 0; i < nb_jours; i++) {
    __int128 s = 0;
    for (std::int32_t j = i; j < nb_jours; j++) {
      s += totaux[static_cast<std::size_t>(j)];
      if (s < MIN64 || s > MAX64) {
        return true;
      }
    }
  }
  return false;
}

void comparer_recherches(const std::vector<Transaction>& t, std::int32_t n,
                         FuzzedDataProvider& octets) {
  const IndexParId index = indexer_par_id(t.data(), n);
  std::vector<std::int32_t> ids = {MIN32, MAX32, 0, -1};
  for (std::int32_t i = 0; i < std::min(n, 8); i++) {
    ids.push_back(t[static_cast<std::size_t>(i)].id);
  }
  ids.push_back(valeur(octets, BORDS32));
  for (const std::int32_t id : ids) {
    if (rechercher_par_id_rapide(index, id) != rechercher_par_id(t.data(), n, id)) {
      desaccord("rechercher_par_id_rapide", n);
    }
  }
  // A few of the run's queries, from a state the bytes give.
  constexpr std::int32_t NB_REQUETES = 64;
  const auto graine = octets.ConsumeIntegral<std::uint64_t>();
  std::uint64_t etat_naif = graine;
  __int128 attendue = 0;
  for (std::int32_t q = 0; q < NB_REQUETES; q++) {
    const Transaction* trouvee = rechercher_par_id(t.data(), n, prochain_identifiant(&etat_naif));
    attendue += trouvee != nullptr ? trouvee->montant : 0;
    if (attendue < MIN64 || attendue > MAX64) {
      sauts.requetes++;
      return;
    }
  }
  std::uint64_t etat = graine;
  if (somme_des_requetes_directe(t.data(), n, &etat, NB_REQUETES) != attendue ||
      etat != etat_naif) {
    desaccord("somme_des_requetes_directe", n);
  }
}

void comparer_totaux(const std::vector<Transaction>& t, std::int32_t n) {
  std::vector<std::int64_t> naif(NB_CLIENTS + 1, 77);
  std::vector<std::int64_t> rapide(NB_CLIENTS + 1, -77);
  if (somme_deborde<&Transaction::client>(t, n, NB_CLIENTS)) {
    sauts.par_client++;
  } else {
    total_par_client(t.data(), n, naif.data());
    total_par_client_rapide(t.data(), n, rapide.data());
    if (!std::equal(naif.begin(), naif.end() - 1, rapide.begin()) || rapide.back() != -77) {
      desaccord("total_par_client_rapide", n);
    }
  }
  if (somme_deborde<&Transaction::jour>(t, n, NB_JOURS)) {
    sauts.par_jour++;
    return;
  }
  std::fill(rapide.begin(), rapide.end(), -77);
  total_par_jour(t.data(), n, naif.data());
  total_par_jour_rapide(t.data(), n, rapide.data());
  if (!std::equal(naif.begin(), naif.begin() + NB_JOURS, rapide.begin()) ||
      rapide[NB_JOURS] != -77) {
    desaccord("total_par_jour_rapide", n);
  }
}

// The amounts serve as the days' totals.
void comparer_periodes(const std::vector<Transaction>& t, std::int32_t n) {
  std::vector<std::int64_t> totaux(std::max<std::size_t>(t.size(), 1), 0);
  for (std::size_t i = 0; i < t.size(); i++) {
    totaux[i] = t[i].montant;
  }
  if (fenetre_deborde(totaux, n)) {
    sauts.periode++;
    return;
  }
  std::int32_t debut_naif = 77, fin_naif = 77, debut = -1, fin = -1;
  const std::int64_t naif = meilleure_periode(totaux.data(), n, &debut_naif, &fin_naif);
  if (meilleure_periode_rapide(totaux.data(), n, &debut, &fin) != naif || debut != debut_naif ||
      fin != fin_naif) {
    desaccord("meilleure_periode_rapide", n);
  }
}

// Records sharing (amount, id) may come out in either order: the key order
// is compared, then the whole records as sets.
void comparer_tris(const std::vector<Transaction>& t, std::int32_t n) {
  if (n < 0) {
    return;  // both require n >= 0
  }
  std::vector<Transaction> naif = t;
  std::vector<Transaction> rapide = t;
  naif.reserve(1);  // qsort takes no null pointer, even for no record
  trier_par_montant(naif.data(), n);
  trier_par_montant_rapide(rapide.data(), n);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); i++) {
    if (naif[i].montant != rapide[i].montant || naif[i].id != rapide[i].id) {
      desaccord("trier_par_montant_rapide", n);
    }
  }
  const auto ordre_complet = [](const Transaction& x, const Transaction& y) {
    return std::tie(x.montant, x.id, x.client, x.jour) <
           std::tie(y.montant, y.id, y.client, y.jour);
  };
  std::sort(naif.begin(), naif.begin() + n, ordre_complet);
  std::sort(rapide.begin(), rapide.begin() + n, ordre_complet);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); i++) {
    if (naif[i].client != rapide[i].client || naif[i].jour != rapide[i].jour) {
      desaccord("trier_par_montant_rapide (a record lost its fields)", n);
    }
  }
}

void comparer_paires(const std::vector<Transaction>& t, std::int32_t n) {
  const std::int64_t naif = nb_paires_opposees(t.data(), n);
  if (nb_paires_opposees_rapide(t.data(), n) != naif) {
    desaccord("nb_paires_opposees_rapide", n);
  }
  std::vector<Transaction> triee = t;
  triee.reserve(1);
  trier_par_montant(triee.data(), static_cast<std::int32_t>(triee.size()));
  if (nb_paires_opposees_triees(triee.data(), n) != naif) {
    desaccord("nb_paires_opposees_triees", n);
  }
  std::array<std::int32_t, NB_CATEGORIES> attendues{};
  std::array<std::int32_t, NB_CATEGORIES> comptees{};
  for (std::int32_t i = 0; i < n; i++) {
    attendues[static_cast<std::size_t>(categorie(&triee[static_cast<std::size_t>(i)]))]++;
  }
  compter_categories_triees(triee.data(), n, comptees.data());
  if (comptees != attendues) {
    desaccord("compter_categories_triees", n);
  }
}

void comparer_rendus(FuzzedDataProvider& octets) {
  const std::int32_t somme = octets.ConsumeBool()
                                 ? octets.ConsumeIntegralInRange<std::int32_t>(-3, SOMME_MAX)
                                 : octets.ConsumeIntegralInRange<std::int32_t>(MIN32, 0);
  const auto nb_pieces = octets.ConsumeIntegralInRange<std::int32_t>(0, 8);
  if (nb_facons_rendre_rapide(somme, nb_pieces) != nb_facons_rendre(somme, nb_pieces)) {
    desaccord("nb_facons_rendre_rapide", somme);
  }
}

void comparer_ajouts(FuzzedDataProvider& octets) {
  std::vector<char> naif(1024, '#');
  std::vector<char> rapide(1024, '#');
  naif[0] = '\0';
  rapide[0] = '\0';
  RapportRapide r{rapide.data(), 0};
  std::size_t place = naif.size() - 1;
  while (octets.remaining_bytes() > 0) {
    const std::string ligne = octets.ConsumeRandomLengthString(64);
    if (ligne.size() >= place) {
      break;
    }
    place -= std::strlen(ligne.c_str());
    ajouter_ligne(naif.data(), ligne.c_str());
    ajouter_ligne_rapide(&r, ligne.c_str());
    if (naif != rapide || r.longueur != longueur(naif.data())) {
      desaccord("ajouter_ligne_rapide", r.longueur);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  FuzzedDataProvider octets(donnees, taille);
  const auto m = octets.ConsumeIntegralInRange<std::int32_t>(0, NB_MAX);
  std::vector<Transaction> t(static_cast<std::size_t>(m));
  for (Transaction& x : t) {
    x.id = valeur(octets, BORDS32);
    x.client = valeur(octets, BORDS32);
    x.jour = valeur(octets, BORDS32);
    x.montant = valeur(octets, BORDS64);
  }
  const std::int32_t n = compte(octets, m);
  comparer_recherches(t, n, octets);
  const std::int32_t distincts = nb_clients_distincts(t.data(), n);
  if (nb_clients_distincts_rapide(t.data(), n) != distincts) {
    desaccord("nb_clients_distincts_rapide", n);
  }
  if (nb_clients_distincts_par_table(t.data(), n) != distincts) {
    desaccord("nb_clients_distincts_par_table", n);
  }
  comparer_totaux(t, n);
  comparer_periodes(t, n);
  comparer_paires(t, n);
  comparer_tris(t, n);
  comparer_rendus(octets);
  comparer_ajouts(octets);
  return 0;
}
