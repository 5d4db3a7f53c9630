#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "rapide.h"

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
