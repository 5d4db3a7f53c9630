#include "rapide.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

#include "analyses.h"
#include "execution.h"

namespace {

constexpr std::int32_t CASE_VIDE = -1;

// A key span this many times the record count, plus a fixed allowance, is
// small enough to count keys in a table rather than sort them.
constexpr std::uint64_t FACTEUR_ETENDUE = 8;
constexpr std::uint64_t ETENDUE_LIBRE = 1 << 16;

// ecart: the largest key minus the smallest, so the table has ecart + 1 slots.
bool table_raisonnable(std::uint64_t ecart, std::int32_t n) {
  return ecart < FACTEUR_ETENDUE * static_cast<std::uint64_t>(n) + ETENDUE_LIBRE;
}

// The smallest value of a 32-bit field over t[0 .. n-1], and how far the
// largest lies above it, computed in 64 bits since that can exceed 2^31.
// REQUIRES: n >= 1.
template <std::int32_t Transaction::*champ>
std::uint64_t ecart_de(const Transaction* t, std::int32_t n, std::int32_t* min) {
  std::int32_t plus_petit = t[0].*champ;
  std::int32_t plus_grand = t[0].*champ;
  for (std::int32_t i = 1; i < n; i++) {
    plus_petit = std::min(plus_petit, t[i].*champ);
    plus_grand = std::max(plus_grand, t[i].*champ);
  }
  *min = plus_petit;
  return static_cast<std::uint64_t>(std::int64_t{plus_grand} - plus_petit);
}

// Fibonacci hashing: spreads consecutive identifiers over the table.
std::size_t premiere_case(std::int32_t id, std::size_t nb_cases) {
  const std::uint64_t h = static_cast<std::uint32_t>(id) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(h >> 32) & (nb_cases - 1);
}

}  // namespace

IndexParId indexer_par_id(const Transaction* t, std::int32_t n) {
  IndexParId index;
  index.t = t;
  if (n <= 0) {
    return index;
  }
  // A power of two at least twice n keeps probe sequences short.
  std::size_t nb_cases = 1;
  while (nb_cases < 2 * static_cast<std::size_t>(n)) {
    nb_cases *= 2;
  }
  index.stockage.assign(nb_cases, CASE_VIDE);
  std::int32_t* cases = index.stockage.data();
  for (std::int32_t i = 0; i < n; i++) {
    std::size_t c = premiere_case(t[i].id, nb_cases);
    while (cases[c] != CASE_VIDE && t[cases[c]].id != t[i].id) {
      c = (c + 1) & (nb_cases - 1);
    }
    if (cases[c] == CASE_VIDE) {  // an id already present keeps its first position
      cases[c] = i;
    }
  }
  index.cases = cases;
  index.nb_cases = nb_cases;
  return index;
}

const Transaction* rechercher_par_id_rapide(const IndexParId& index, std::int32_t id) {
  const std::size_t nb_cases = index.nb_cases;
  if (nb_cases == 0) {
    return nullptr;
  }
  for (std::size_t c = premiere_case(id, nb_cases);; c = (c + 1) & (nb_cases - 1)) {
    const std::int32_t position = index.cases[c];
    if (position == CASE_VIDE) {
      return nullptr;
    }
    if (index.t[position].id == id) {
      return index.t + position;
    }
  }
}

std::int64_t somme_des_requetes_rapide(const IndexParId& index, std::uint64_t* etat,
                                       std::int32_t nb) {
  std::int64_t somme = 0;
  for (std::int32_t q = 0; q < nb; q++) {
    const Transaction* trouvee = rechercher_par_id_rapide(index, prochain_identifiant(etat));
    if (trouvee != nullptr) {
      somme += trouvee->montant;
    }
  }
  return somme;
}

namespace {

// The queries over montants[k], the amount of identifier id_min + k, filled
// here from t[0 .. n-1].
template <typename Montant>
std::int64_t sommer_les_requetes(const Transaction* t, std::int32_t n, std::int32_t id_min,
                                 Montant* montants, std::size_t nb_cases, std::uint64_t* etat,
                                 std::int32_t nb) {
  // An identifier without a record reads 0, as a query that finds nothing
  // adds 0.  Written from the last record back, each identifier keeps the
  // amount of its first.
  std::fill(montants, montants + nb_cases, 0);
  for (std::int32_t i = n - 1; i >= 0; i--) {
    montants[static_cast<std::size_t>(std::int64_t{t[i].id} - id_min)] =
        static_cast<Montant>(t[i].montant);
  }
  const auto montant_de = [montants, nb_cases, id_min](std::uint64_t e) -> std::int64_t {
    const auto k = static_cast<std::uint64_t>(identifiant_de_l_etat(e) - std::int64_t{id_min});
    return k < nb_cases ? montants[k] : 0;
  };
  // Two draws at a time, each state computed from the one two steps before
  // it: two chains of multiplications that overlap, where one chain would
  // make each draw wait for the last.
  constexpr std::uint64_t M = MULTIPLICATEUR_REQUETES;
  constexpr std::uint64_t M2 = M * M;
  constexpr std::uint64_t I2 = INCREMENT_REQUETES * (M + 1);
  std::int64_t somme = 0;
  std::uint64_t e = *etat;
  std::int32_t q = 0;
  if (nb >= 2) {
    std::uint64_t premier = e * M + INCREMENT_REQUETES;
    std::uint64_t second = premier * M + INCREMENT_REQUETES;
    for (; q + 1 < nb; q += 2) {
      somme += montant_de(premier);
      somme += montant_de(second);
      e = second;
      premier = premier * M2 + I2;
      second = second * M2 + I2;
    }
  }
  for (; q < nb; q++) {
    e = e * M + INCREMENT_REQUETES;
    somme += montant_de(e);
  }
  *etat = e;
  return somme;
}

}  // namespace

std::int64_t somme_des_requetes_directe(const Transaction* t, std::int32_t n, std::uint64_t* etat,
                                        std::int32_t nb, std::int32_t* place,
                                        std::size_t nb_places) {
  if (n <= 0) {
    return somme_des_requetes_rapide(indexer_par_id(t, n), etat, nb);
  }
  std::int32_t id_min = t[0].id;
  std::int32_t id_max = t[0].id;
  // Not zero when some amount does not fit in 32 bits.
  std::int64_t debordement = 0;
  for (std::int32_t i = 0; i < n; i++) {
    id_min = std::min(id_min, t[i].id);
    id_max = std::max(id_max, t[i].id);
    debordement |= t[i].montant ^ static_cast<std::int32_t>(t[i].montant);
  }
  const bool courts = debordement == 0;
  const auto ecart = static_cast<std::uint64_t>(std::int64_t{id_max} - id_min);
  if (!table_raisonnable(ecart, n)) {
    return somme_des_requetes_rapide(indexer_par_id(t, n), etat, nb);
  }
  const std::size_t nb_cases = static_cast<std::size_t>(ecart) + 1;
  if (courts) {
    std::vector<std::int32_t> stockage;
    std::int32_t* montants = place;
    if (place == nullptr || nb_places < nb_cases) {
      stockage.resize(nb_cases);
      montants = stockage.data();
    }
    return sommer_les_requetes(t, n, id_min, montants, nb_cases, etat, nb);
  }
  std::vector<std::int64_t> stockage;
  std::int64_t* montants = nullptr;
  // place need not be aligned for 64-bit values: one value more lets the
  // table start on the next that is.
  if (place != nullptr && nb_places >= 2 * nb_cases + 1) {
    const bool decale = reinterpret_cast<std::uintptr_t>(place) % alignof(std::int64_t) != 0;
    montants = reinterpret_cast<std::int64_t*>(place + (decale ? 1 : 0));
  } else {
    stockage.resize(nb_cases);
    montants = stockage.data();
  }
  return sommer_les_requetes(t, n, id_min, montants, nb_cases, etat, nb);
}

std::int32_t sonde_la_plus_longue(const IndexParId& index) {
  const std::size_t nb_cases = index.nb_cases;
  std::size_t plus_longue = 0;
  for (std::size_t c = 0; c < nb_cases; c++) {
    const std::int32_t position = index.cases[c];
    if (position != CASE_VIDE) {
      const std::size_t depart = premiere_case(index.t[position].id, nb_cases);
      plus_longue = std::max(plus_longue, ((c - depart) & (nb_cases - 1)) + 1);
    }
  }
  return static_cast<std::int32_t>(plus_longue);
}

std::int32_t nb_clients_distincts_rapide(const Transaction* t, std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  std::vector<std::int32_t> clients(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; i++) {
    clients[static_cast<std::size_t>(i)] = t[i].client;
  }
  std::sort(clients.begin(), clients.end());
  return static_cast<std::int32_t>(std::unique(clients.begin(), clients.end()) - clients.begin());
}

std::int32_t nb_clients_distincts_par_table(const Transaction* t, std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  std::int32_t min = 0;
  const std::uint64_t ecart = ecart_de<&Transaction::client>(t, n, &min);
  if (!table_raisonnable(ecart, n)) {
    return nb_clients_distincts_rapide(t, n);
  }
  // Marked without being read, then counted: no load waits on the store
  // before it.
  std::vector<unsigned char> vu(static_cast<std::size_t>(ecart) + 1, 0);
  for (std::int32_t i = 0; i < n; i++) {
    vu[static_cast<std::size_t>(std::int64_t{t[i].client} - min)] = 1;
  }
  return std::accumulate(vu.begin(), vu.end(), std::int32_t{0});
}

std::int64_t nb_paires_opposees_triees(const Transaction* t, std::int32_t n, std::int32_t* place,
                                       std::size_t nb_places) {
  if (n <= 1) {  // n - 1 below would overflow for INT32_MIN
    return 0;
  }
  std::int32_t bas = 0;
  std::int32_t haut = n - 1;
  // INT64_MIN has no opposite.
  while (bas <= haut && t[bas].montant == std::numeric_limits<std::int64_t>::min()) {
    bas++;
  }
  // The amounts' signs follow the order: each loop's test goes the same way
  // until its last step.
  const auto plus_grand = static_cast<std::uint64_t>(t[n - 1].montant);
  if (t[n - 1].montant > 0 && table_raisonnable(plus_grand, n)) {
    // nb_positifs[a]: the records of amount a > 0; the last slot, always 0,
    // stands for every amount past the largest.
    const std::size_t nb_cases = static_cast<std::size_t>(plus_grand) + 2;
    std::vector<std::int32_t> stockage;
    std::int32_t* nb_positifs = place;
    if (place == nullptr || nb_places < nb_cases) {
      stockage.resize(nb_cases);
      nb_positifs = stockage.data();
    }
    std::fill(nb_positifs, nb_positifs + nb_cases, 0);
    std::int32_t i = n - 1;
    for (; i >= bas && t[i].montant > 0; i--) {
      nb_positifs[static_cast<std::size_t>(t[i].montant)]++;
    }
    std::int64_t zeros = 0;
    for (; i >= bas && t[i].montant == 0; i--) {
      zeros++;
    }
    std::int64_t nb = zeros * (zeros - 1) / 2;
    for (; i >= bas; i--) {
      const auto oppose = std::min(static_cast<std::uint64_t>(-t[i].montant), plus_grand + 1);
      nb += nb_positifs[oppose];
    }
    return nb;
  }
  std::int64_t nb = 0;
  while (bas < haut && t[bas].montant < 0 && t[haut].montant > 0) {
    const std::int64_t negatif = -t[bas].montant;
    const std::int64_t positif = t[haut].montant;
    if (negatif < positif) {
      haut--;
    } else if (negatif > positif) {
      bas++;
    } else {
      std::int32_t fin_bas = bas + 1;
      while (t[fin_bas].montant == t[bas].montant) {  // stops at the positive t[haut]
        fin_bas++;
      }
      std::int32_t debut_haut = haut - 1;
      while (t[debut_haut].montant == t[haut].montant) {  // stops at the negative t[bas]
        debut_haut--;
      }
      nb += std::int64_t{fin_bas - bas} * (haut - debut_haut);
      bas = fin_bas;
      haut = debut_haut;
    }
  }
  std::int64_t zeros = 0;
  for (std::int32_t i = bas; i <= haut; i++) {
    zeros += t[i].montant == 0 ? 1 : 0;
  }
  return nb + zeros * (zeros - 1) / 2;
}

namespace {

// The first of t[debut .. n-1] whose amount exceeds seuil, or n.
// REQUIRES: t[debut .. n-1] in ascending order of montant.
std::int32_t premier_au_dela(const Transaction* t, std::int32_t debut, std::int32_t n,
                             std::int64_t seuil) {
  std::int32_t bas = debut;
  std::int32_t haut = n;
  while (bas < haut) {
    const std::int32_t milieu = bas + (haut - bas) / 2;
    if (t[milieu].montant > seuil) {
      haut = milieu;
    } else {
      bas = milieu + 1;
    }
  }
  return bas;
}

}  // namespace

void compter_categories_triees(const Transaction* t, std::int32_t n, std::int32_t* nb) {
  if (n <= 0) {
    return;
  }
  // categorie's amount ranges, in ascending order of amount.
  const std::int32_t fin_moins_20000 = premier_au_dela(t, 0, n, -20001);
  const std::int32_t fin_moins_5000 = premier_au_dela(t, fin_moins_20000, n, -5001);
  const std::int32_t fin_negatifs = premier_au_dela(t, fin_moins_5000, n, -1);
  const std::int32_t fin_zeros = premier_au_dela(t, fin_negatifs, n, 0);
  const std::int32_t fin_1000 = premier_au_dela(t, fin_zeros, n, 1000);
  const std::int32_t fin_10000 = premier_au_dela(t, fin_1000, n, 10000);
  const std::int32_t fin_30000 = premier_au_dela(t, fin_10000, n, 30000);
  // The records of t[debut .. fin-1] that pass `test`, counted without a
  // branch on it.
  const auto compter = [t](std::int32_t debut, std::int32_t fin, auto test) {
    return static_cast<std::int32_t>(std::count_if(t + debut, t + fin, test));
  };
  const std::int32_t fin_de_semaine =
      compter(0, fin_moins_20000, [](const Transaction& x) { return x.jour % 7 >= 5; });
  nb[1] += fin_de_semaine;
  nb[2] += fin_moins_20000 - fin_de_semaine;
  nb[3] += fin_moins_5000 - fin_moins_20000;
  const std::int32_t dizaines = compter(fin_moins_5000, fin_negatifs,
                                        [](const Transaction& x) { return x.client % 10 == 0; });
  nb[4] += dizaines;
  nb[5] += fin_negatifs - fin_moins_5000 - dizaines;
  nb[0] += fin_zeros - fin_negatifs;
  nb[11] += fin_1000 - fin_zeros;
  const std::int32_t trentaines =
      compter(fin_1000, fin_10000, [](const Transaction& x) { return x.jour % 30 == 0; });
  nb[9] += trentaines;
  nb[10] += fin_10000 - fin_1000 - trentaines;
  nb[8] += fin_30000 - fin_10000;
  const std::int32_t semaine_des_dizaines = compter(
      fin_30000, n, [](const Transaction& x) { return x.client % 10 == 0 && x.jour % 7 <= 4; });
  nb[6] += semaine_des_dizaines;
  nb[7] += n - fin_30000 - semaine_des_dizaines;
}

namespace {

// The order of trier_par_montant, as an object that the sort can inline.
constexpr auto avant = [](const Transaction& x, const Transaction& y) {
  return x.montant != y.montant ? x.montant < y.montant : x.id < y.id;
};

// The copy of the records ends on a whole word.
static_assert(sizeof(Transaction) % 8 == 0);

// Calls f with the number of passes as a constant, 0 to PASSES_MAX, so that
// the loop that counts the digits of every pass is unrolled.
template <typename F>
void selon_les_passes(std::size_t passes, const F& f) {
  static_assert(PASSES_MAX == 3);
  if (passes == 0) {
    f(std::integral_constant<std::size_t, 0>{});
  } else if (passes == 1) {
    f(std::integral_constant<std::size_t, 1>{});
  } else if (passes == 2) {
    f(std::integral_constant<std::size_t, 2>{});
  } else {
    f(std::integral_constant<std::size_t, 3>{});
  }
}

// Counts the first nb_passes digits of key k, one table of counts a pass.
template <typename NbPasses>
void compter_les_chiffres(std::uint32_t* comptes, std::uint64_t k, NbPasses nb_passes) {
  for (std::size_t p = 0; p < nb_passes; p++) {
    comptes[p * CHIFFRES + ((k >> (p * BITS_CHIFFRE)) & (CHIFFRES - 1))]++;
  }
}

// Turns pass p's counts into where each digit's words begin.
std::uint32_t* debuts_des_chiffres(std::uint32_t* comptes, std::size_t p) {
  std::uint32_t* compte = comptes + p * CHIFFRES;
  std::uint32_t debut = 0;
  for (std::size_t c = 0; c < CHIFFRES; c++) {
    const std::uint32_t nb = compte[c];
    compte[c] = debut;
    debut += nb;
  }
  return compte;
}

// One stable pass: the words of source into cible by their digit
// `decalage` bits up, from where each digit's words begin.
template <typename Mot>
void disperser(const Mot* source, Mot* cible, std::uint32_t* debuts, std::size_t taille,
               std::size_t decalage) {
  for (std::size_t i = 0; i < taille; i++) {
    const Mot mot = source[i];
    cible[debuts[static_cast<std::size_t>(mot >> decalage) & (CHIFFRES - 1)]++] = mot;
  }
}

// Sorts t[0 .. n-1] by cle, through words of type Mot that hold a record's
// key above its position, `decalage` bits up: least significant digit
// first, each pass stable, so that after the last the words are in order of
// the whole key; the last pass gives each word its final place, that place
// the record's rank, and the records go there from their copy read in order.
// Stores to scattered places, unlike loads from them, leave the processor
// free to go on.  With par_identifiant, each word is first placed at its
// record's identifier, so that equal keys keep the order of the identifiers;
// an identifier that repeats leaves a slot empty, and then nothing is sorted
// and the result is false.
// REQUIRES: every key at most cle_max, which with the positions fits a Mot;
// source and cible n words each, comptes PASSES_MAX * CHIFFRES counts.
template <typename Mot, typename Cle>
bool trier_par_mots(Transaction* t, std::int32_t n, Transaction* copie, Mot* source, Mot* cible,
                    std::uint32_t* comptes, const Cle& cle, std::uint64_t cle_max, int decalage,
                    bool par_identifiant, std::int32_t id_min) {
  const auto taille = static_cast<std::size_t>(n);
  const int chiffres =
      (static_cast<int>(std::bit_width(cle_max)) + BITS_CHIFFRE - 1) / BITS_CHIFFRE;
  // By identifier, one key for every record still asks for one pass.
  const auto passes = static_cast<std::size_t>(par_identifiant ? std::max(chiffres, 1) : chiffres);
  if (passes == 0) {
    return true;  // one key for every record: any order is sorted
  }
  // A word all ones is never made by a record when par_identifiant matters
  // (positions stay below 2^31 in 64-bit words; in 32-bit ones, a false
  // alarm only sends the caller to its other way).
  constexpr Mot LIBRE = ~Mot{0};
  const auto rang_de_l_identifiant = [id_min](const Transaction& x) {
    return static_cast<std::size_t>(std::int64_t{x.id} - id_min);
  };
  if (par_identifiant) {
    std::fill(source, source + taille, LIBRE);
  }
  std::fill(comptes, comptes + passes * CHIFFRES, 0);
  // The counts of every pass, taken as the words are made.
  selon_les_passes(passes, [&](auto nb_passes) {
    for (std::int32_t i = 0; i < n; i++) {
      copie[i] = t[i];
      const std::uint64_t k = cle(t[i]);
      const std::size_t ou =
          par_identifiant ? rang_de_l_identifiant(t[i]) : static_cast<std::size_t>(i);
      source[ou] = static_cast<Mot>(k << decalage) | static_cast<Mot>(i);
      compter_les_chiffres(comptes, k, nb_passes);
    }
  });
  if (par_identifiant && std::find(source, source + taille, LIBRE) != source + taille) {
    return false;
  }
  const std::size_t derniere = passes - 1;
  for (std::size_t p = 0; p < derniere; p++) {
    disperser(source, cible, debuts_des_chiffres(comptes, p), taille,
              static_cast<std::size_t>(decalage) + p * BITS_CHIFFRE);
    std::swap(source, cible);
  }
  const Mot masque_position = static_cast<Mot>((Mot{1} << decalage) - 1);
  const std::size_t decalage_dernier = static_cast<std::size_t>(decalage) + derniere * BITS_CHIFFRE;
  std::uint32_t* compte = debuts_des_chiffres(comptes, derniere);
  auto* rang = reinterpret_cast<std::uint32_t*>(cible);
  for (std::size_t i = 0; i < taille; i++) {
    const Mot mot = source[i];
    rang[mot & masque_position] =
        compte[static_cast<std::size_t>(mot >> decalage_dernier) & (CHIFFRES - 1)]++;
  }
  for (std::size_t i = 0; i < taille; i++) {
    t[rang[i]] = copie[i];
  }
  return true;
}

// Where each field of a record lies in a word that holds it whole: each
// field less its smallest value, in as many bits as its span needs.
struct Emballage {
  std::int64_t montant_min;
  std::int32_t client_min;
  std::int32_t jour_min;
  std::int32_t id_min;
  int bits_id;
  int bits_jour;
  int bits_client;
  int bits_montant;
};

// Sorts t[0 .. n-1] through 64-bit words that each hold a whole record:
// its amount above its client, day and identifier, each less its minimum.
// The words are placed by identifier, sorted stably by the amount's digits,
// and the records written back from them in order: no copy of the records
// and no scattered record.  Returns false, with t untouched, when an
// identifier repeats.
// REQUIRES: the identifiers span exactly n values; the four widths add up
// to at most 63 bits, so that no word is all ones, and the amount's to at
// most PASSES_MAX * BITS_CHIFFRE; source and cible n words each, comptes
// PASSES_MAX * CHIFFRES counts.
bool trier_mots_complets(Transaction* t, std::int32_t n, const Emballage& e, std::uint64_t* source,
                         std::uint64_t* cible, std::uint32_t* comptes) {
  const auto taille = static_cast<std::size_t>(n);
  const int decalage_jour = e.bits_id;
  const int decalage_client = decalage_jour + e.bits_jour;
  const int decalage_montant = decalage_client + e.bits_client;
  const auto passes = static_cast<std::size_t>((e.bits_montant + BITS_CHIFFRE - 1) / BITS_CHIFFRE);
  constexpr std::uint64_t LIBRE = ~std::uint64_t{0};
  std::fill(source, source + taille, LIBRE);
  std::fill(comptes, comptes + passes * CHIFFRES, 0);
  selon_les_passes(passes, [&](auto nb_passes) {
    for (std::int32_t i = 0; i < n; i++) {
      const Transaction& x = t[i];
      const auto id = static_cast<std::uint64_t>(std::int64_t{x.id} - e.id_min);
      const std::uint64_t montant =
          static_cast<std::uint64_t>(x.montant) - static_cast<std::uint64_t>(e.montant_min);
      const std::uint64_t champs =
          static_cast<std::uint64_t>(std::int64_t{x.client} - e.client_min) << decalage_client |
          static_cast<std::uint64_t>(std::int64_t{x.jour} - e.jour_min) << decalage_jour | id;
      source[id] = montant << decalage_montant | champs;
      compter_les_chiffres(comptes, montant, nb_passes);
    }
  });
  if (std::find(source, source + taille, LIBRE) != source + taille) {
    return false;
  }
  for (std::size_t p = 0; p < passes; p++) {
    disperser(source, cible, debuts_des_chiffres(comptes, p), taille,
              static_cast<std::size_t>(decalage_montant) + p * BITS_CHIFFRE);
    std::swap(source, cible);
  }
  const auto masque = [](int bits) { return (std::uint64_t{1} << bits) - 1; };
  const std::uint64_t masque_id = masque(e.bits_id);
  const std::uint64_t masque_jour = masque(e.bits_jour);
  const std::uint64_t masque_client = masque(e.bits_client);
  for (std::size_t r = 0; r < taille; r++) {
    const std::uint64_t mot = source[r];
    Transaction& x = t[r];
    x.id = static_cast<std::int32_t>(static_cast<std::uint64_t>(e.id_min) + (mot & masque_id));
    x.jour = static_cast<std::int32_t>(static_cast<std::uint64_t>(e.jour_min) +
                                       ((mot >> decalage_jour) & masque_jour));
    x.client = static_cast<std::int32_t>(static_cast<std::uint64_t>(e.client_min) +
                                         ((mot >> decalage_client) & masque_client));
    x.montant = static_cast<std::int64_t>(static_cast<std::uint64_t>(e.montant_min) +
                                          (mot >> decalage_montant));
  }
  return true;
}

}  // namespace

void trier_par_montant_rapide(Transaction* t, std::int32_t n, std::int32_t* place,
                              std::size_t nb_places) {
  if (n <= 1) {
    return;
  }
  std::int64_t montant_min = t[0].montant;
  std::int64_t montant_max = t[0].montant;
  std::int32_t id_min = t[0].id;
  std::int32_t id_max = t[0].id;
  std::int32_t client_min = t[0].client;
  std::int32_t client_max = t[0].client;
  std::int32_t jour_min = t[0].jour;
  std::int32_t jour_max = t[0].jour;
  for (std::int32_t i = 1; i < n; i++) {
    montant_min = std::min(montant_min, t[i].montant);
    montant_max = std::max(montant_max, t[i].montant);
    id_min = std::min(id_min, t[i].id);
    id_max = std::max(id_max, t[i].id);
    client_min = std::min(client_min, t[i].client);
    client_max = std::max(client_max, t[i].client);
    jour_min = std::min(jour_min, t[i].jour);
    jour_max = std::max(jour_max, t[i].jour);
  }
  const std::uint64_t ecart_montant =
      static_cast<std::uint64_t>(montant_max) - static_cast<std::uint64_t>(montant_min);
  const auto ecart_id = static_cast<std::uint64_t>(std::int64_t{id_max} - id_min);
  // A copy of the records, two arrays of words and the counts of each pass:
  // in the place lent, or taken here.
  const auto taille = static_cast<std::size_t>(n);
  std::vector<std::uint64_t> stockage;
  std::uint64_t* memoire = nullptr;
  if (place != nullptr && nb_places >= places_pour_trier(n)) {
    // place need not be aligned for 64-bit words: skip to the next that is.
    const bool decale = reinterpret_cast<std::uintptr_t>(place) % alignof(std::uint64_t) != 0;
    memoire = reinterpret_cast<std::uint64_t*>(place + (decale ? 1 : 0));
  } else {
    stockage.resize(places_pour_trier(n) / 2);
    memoire = stockage.data();
  }
  auto* copie = reinterpret_cast<Transaction*>(memoire);
  std::uint64_t* mots = memoire + taille * sizeof(Transaction) / 8;
  auto* comptes = reinterpret_cast<std::uint32_t*>(mots + 2 * taille);

  // When the identifiers span n values and a whole record fits in a word,
  // as a generated one does (15 + 10 + 11 + 17 bits), the words are the
  // records themselves: no copy, and the records written back in order.
  if (ecart_id + 1 == taille) {
    const auto largeur = [](std::uint64_t ecart) {
      return static_cast<int>(std::bit_width(ecart));
    };
    const Emballage e{montant_min,
                      client_min,
                      jour_min,
                      id_min,
                      largeur(taille - 1),
                      largeur(static_cast<std::uint64_t>(std::int64_t{jour_max} - jour_min)),
                      largeur(static_cast<std::uint64_t>(std::int64_t{client_max} - client_min)),
                      largeur(ecart_montant)};
    if (e.bits_id + e.bits_jour + e.bits_client + e.bits_montant <= 63 &&
        e.bits_montant <= PASSES_MAX * BITS_CHIFFRE &&
        trier_mots_complets(t, n, e, memoire, memoire + taille,
                            reinterpret_cast<std::uint32_t*>(memoire + 2 * taille))) {
      return;
    }
  }
  const auto montant = [montant_min](const Transaction& x) {
    return static_cast<std::uint64_t>(x.montant) - static_cast<std::uint64_t>(montant_min);
  };
  // When the identifiers are n distinct values in a span of n, the words
  // placed by identifier are in order of id: sorted stably by the amount
  // alone, they are then in order of (amount, id).  A word of 32 bits holds
  // the amount and the position when they fit together.
  constexpr std::uint64_t DEUX_PUISSANCE_32 = std::uint64_t{1} << 32;
  if (ecart_id + 1 == taille && ecart_montant < DEUX_PUISSANCE_32) {
    const auto bits_position = static_cast<int>(std::bit_width(taille - 1));
    const bool court = static_cast<int>(std::bit_width(ecart_montant)) + bits_position <= 32;
    auto* mots_courts = reinterpret_cast<std::uint32_t*>(mots);
    if (court ? trier_par_mots(t, n, copie, mots_courts, mots_courts + taille, comptes, montant,
                               ecart_montant, bits_position, true, id_min)
              : trier_par_mots(t, n, copie, mots, mots + taille, comptes, montant, ecart_montant,
                               32, true, id_min)) {
      return;
    }
  }
  // The pair (amount, id) as one key that orders like it; below 2^64 once
  // both spans are below 2^32, and it must be below 2^32 to share a word with
  // the record's position.
  if (ecart_montant >= DEUX_PUISSANCE_32 || ecart_id >= DEUX_PUISSANCE_32 ||
      ecart_montant * (ecart_id + 1) + ecart_id >= DEUX_PUISSANCE_32) {
    std::sort(t, t + n, avant);
    return;
  }
  const auto cle = [&](const Transaction& x) {
    return montant(x) * (ecart_id + 1) + static_cast<std::uint64_t>(std::int64_t{x.id} - id_min);
  };
  trier_par_mots(t, n, copie, mots, mots + taille, comptes, cle,
                 ecart_montant * (ecart_id + 1) + ecart_id, 32, false, id_min);
}

namespace {

template <std::int32_t Transaction::*cle>
void total_par_cle(const Transaction* t, std::int32_t n, std::int32_t nb_cles,
                   std::int64_t* totaux) {
  std::fill(totaux, totaux + nb_cles, 0);
  for (std::int32_t i = 0; i < n; i++) {
    const std::int32_t k = t[i].*cle;
    if (k >= 0 && k < nb_cles) {
      totaux[k] += t[i].montant;
    }
  }
}

}  // namespace

void total_par_client_rapide(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  total_par_cle<&Transaction::client>(t, n, NB_CLIENTS, totaux);
}

void total_par_jour_rapide(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  total_par_cle<&Transaction::jour>(t, n, NB_JOURS, totaux);
}

std::int64_t meilleure_periode_rapide(const std::int64_t* totaux, std::int32_t nb_jours,
                                      std::int32_t* debut, std::int32_t* fin) {
  // The window (i, j) sums to prefixe(j + 1) - prefixe(i).  For each last day
  // j, the best first day is the earliest i <= j of smallest prefix; that
  // earliest i never moves back as j grows, so the first j to reach a strictly
  // better sum gives the smallest first day, then the smallest last day.
  std::int64_t meilleur = totaux[0];
  *debut = 0;
  *fin = 0;
  std::int64_t prefixe = 0;  // sum of totaux[0 .. j-1]
  std::int64_t prefixe_min = 0;
  std::int32_t debut_min = 0;
  for (std::int32_t j = 0; j < nb_jours; j++) {
    if (prefixe < prefixe_min) {
      prefixe_min = prefixe;
      debut_min = j;
    }
    prefixe += totaux[j];
    if (prefixe - prefixe_min > meilleur) {
      meilleur = prefixe - prefixe_min;
      *debut = debut_min;
      *fin = j;
    }
  }
  return meilleur;
}

std::int64_t nb_paires_opposees_rapide(const Transaction* t, std::int32_t n) {
  if (n <= 1) {
    return 0;
  }
  std::vector<std::int64_t> montants(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; i++) {
    montants[static_cast<std::size_t>(i)] = t[i].montant;
  }
  std::sort(montants.begin(), montants.end());
  std::int64_t nb = 0;
  for (auto debut = montants.begin(); debut != montants.end();) {
    const std::int64_t a = *debut;
    const auto fin = std::upper_bound(debut, montants.end(), a);
    const std::int64_t k = fin - debut;
    if (a == 0) {
      nb += k * (k - 1) / 2;
    } else if (a > 0) {
      const auto [d, f] = std::equal_range(montants.begin(), montants.end(), -a);
      nb += k * (f - d);
    }
    debut = fin;
  }
  return nb;
}

std::int64_t nb_facons_rendre_rapide(std::int32_t somme, std::int32_t nb_pieces) {
  if (somme == 0) {
    return 1;
  }
  if (somme < 0 || nb_pieces == 0) {
    return 0;
  }
  // facons[s]: ways to pay s with the coins taken so far.
  std::vector<std::int64_t> facons(static_cast<std::size_t>(somme) + 1, 0);
  facons[0] = 1;
  for (std::int32_t rang = 0; rang < nb_pieces; rang++) {
    const auto p = static_cast<std::size_t>(valeur_piece(rang));
    for (std::size_t s = p; s < facons.size(); s++) {
      facons[s] += facons[s - p];
    }
  }
  return facons.back();
}

void ajouter_ligne_rapide(RapportRapide* rapport, const char* ligne) {
  const std::size_t taille = std::strlen(ligne);
  std::memcpy(rapport->texte + rapport->longueur, ligne, taille + 1);
  rapport->longueur += static_cast<std::int32_t>(taille);
}

Bloc reserver_bloc(bool grandes_pages) {
  // Twice the size, so that an aligned block lies inside; the rest goes back.
  void* carte =
      mmap(nullptr, 2 * TAILLE_BLOC, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (carte == MAP_FAILED) {
    return {nullptr, false};
  }
  const std::size_t reste = reinterpret_cast<std::uintptr_t>(carte) % TAILLE_BLOC;
  const std::size_t decalage = reste == 0 ? 0 : TAILLE_BLOC - reste;
  char* debut = static_cast<char*>(carte) + decalage;
  if (decalage > 0) {
    munmap(carte, decalage);
  }
  munmap(debut + TAILLE_BLOC, TAILLE_BLOC - decalage);
  // A refusal leaves ordinary pages, which hold the same bytes.
  if (grandes_pages) {
    madvise(debut, TAILLE_BLOC, MADV_HUGEPAGE);
  }
  // After the first write, a second page already in memory means that the
  // kernel mapped the whole block at once.
  *static_cast<volatile char*>(debut) = 0;
  const auto taille_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  unsigned char presente = 0;
  const bool grande = grandes_pages && mincore(debut + taille_page, taille_page, &presente) == 0 &&
                      (presente & 1) != 0;
  return {debut, grande};
}

void liberer_bloc(const Bloc& b) {
  munmap(b.debut, TAILLE_BLOC);
}
