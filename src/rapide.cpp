#include "rapide.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "analyses.h"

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
  index.cases.assign(nb_cases, CASE_VIDE);
  for (std::int32_t i = 0; i < n; i++) {
    std::size_t c = premiere_case(t[i].id, nb_cases);
    while (index.cases[c] != CASE_VIDE && t[index.cases[c]].id != t[i].id) {
      c = (c + 1) & (nb_cases - 1);
    }
    if (index.cases[c] == CASE_VIDE) {  // an id already present keeps its first position
      index.cases[c] = i;
    }
  }
  return index;
}

const Transaction* rechercher_par_id_rapide(const IndexParId& index, std::int32_t id) {
  const std::size_t nb_cases = index.cases.size();
  if (index.direct) {
    const auto k = static_cast<std::uint64_t>(std::int64_t{id} - index.id_min);
    if (k >= nb_cases || index.cases[static_cast<std::size_t>(k)] == CASE_VIDE) {
      return nullptr;
    }
    return index.t + index.cases[static_cast<std::size_t>(k)];
  }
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

IndexParId indexer_par_id_direct(const Transaction* t, std::int32_t n) {
  if (n <= 0) {
    return indexer_par_id(t, n);
  }
  std::int32_t min = t[0].id;
  std::int32_t max = t[0].id;
  for (std::int32_t i = 1; i < n; i++) {
    min = std::min(min, t[i].id);
    max = std::max(max, t[i].id);
  }
  const auto ecart = static_cast<std::uint64_t>(std::int64_t{max} - min);
  if (!table_raisonnable(ecart, n)) {
    return indexer_par_id(t, n);
  }
  IndexParId index;
  index.t = t;
  index.direct = true;
  index.id_min = min;
  index.cases.assign(static_cast<std::size_t>(ecart) + 1, CASE_VIDE);
  for (std::int32_t i = 0; i < n; i++) {
    std::int32_t& c = index.cases[static_cast<std::size_t>(std::int64_t{t[i].id} - min)];
    if (c == CASE_VIDE) {  // an id already present keeps its first position
      c = i;
    }
  }
  return index;
}

std::int32_t sonde_la_plus_longue(const IndexParId& index) {
  if (index.direct) {
    return std::any_of(index.cases.begin(), index.cases.end(),
                       [](std::int32_t c) { return c != CASE_VIDE; })
               ? 1
               : 0;
  }
  const std::size_t nb_cases = index.cases.size();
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
  std::int32_t min = t[0].client;
  std::int32_t max = t[0].client;
  for (std::int32_t i = 1; i < n; i++) {
    min = std::min(min, t[i].client);
    max = std::max(max, t[i].client);
  }
  // Computed in 64 bits: the span of two 32-bit values can exceed 2^31.
  const auto ecart = static_cast<std::uint64_t>(std::int64_t{max} - min);
  if (!table_raisonnable(ecart, n)) {
    return nb_clients_distincts_rapide(t, n);
  }
  std::vector<unsigned char> vu(static_cast<std::size_t>(ecart) + 1, 0);
  std::int32_t nb = 0;
  for (std::int32_t i = 0; i < n; i++) {
    const auto k = static_cast<std::size_t>(std::int64_t{t[i].client} - min);
    nb += vu[k] == 0 ? 1 : 0;
    vu[k] = 1;
  }
  return nb;
}

std::int64_t nb_paires_opposees_par_table(const Transaction* t, std::int32_t n) {
  if (n <= 1) {
    return 0;
  }
  std::int64_t min = t[0].montant;
  std::int64_t max = t[0].montant;
  for (std::int32_t i = 1; i < n; i++) {
    min = std::min(min, t[i].montant);
    max = std::max(max, t[i].montant);
  }
  // In unsigned arithmetic, where the span of any two amounts fits.
  const std::uint64_t ecart = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  if (!table_raisonnable(ecart, n)) {
    return nb_paires_opposees_rapide(t, n);
  }
  // comptes[k]: how many records carry the amount min + k.
  std::vector<std::int32_t> comptes(static_cast<std::size_t>(ecart) + 1, 0);
  for (std::int32_t i = 0; i < n; i++) {
    comptes[static_cast<std::size_t>(static_cast<std::uint64_t>(t[i].montant) -
                                     static_cast<std::uint64_t>(min))]++;
  }
  const auto compte = [&](std::int64_t a) -> std::int64_t {
    if (a < min || a > max) {
      return 0;
    }
    return comptes[static_cast<std::size_t>(static_cast<std::uint64_t>(a) -
                                            static_cast<std::uint64_t>(min))];
  };
  // Each record of amount a > 0 pairs with every record of amount -a.
  const std::int64_t zeros = compte(0);
  std::int64_t nb = zeros * (zeros - 1) / 2;
  for (std::int32_t i = 0; i < n; i++) {
    if (t[i].montant > 0) {
      nb += compte(-t[i].montant);
    }
  }
  return nb;
}

namespace {

void trier_par_comparaison(Transaction* t, std::int32_t n) {
  std::sort(t, t + n, [](const Transaction& x, const Transaction& y) {
    return x.montant != y.montant ? x.montant < y.montant : x.id < y.id;
  });
}

// Sorts the words by their high 32 bits, stably: least significant digit
// first, 11 bits a pass, so three passes.
void trier_par_cle_haute(std::vector<std::uint64_t>& mots) {
  constexpr int BITS = 11;
  constexpr std::size_t CHIFFRES = std::size_t{1} << BITS;
  std::vector<std::uint64_t> autres(mots.size());
  std::vector<std::size_t> debuts(CHIFFRES);
  for (int decalage = 32; decalage < 64; decalage += BITS) {
    std::fill(debuts.begin(), debuts.end(), 0);
    for (const std::uint64_t m : mots) {
      debuts[(m >> decalage) & (CHIFFRES - 1)]++;
    }
    std::size_t cumul = 0;
    for (std::size_t& d : debuts) {
      const std::size_t nombre = d;
      d = cumul;
      cumul += nombre;
    }
    for (const std::uint64_t m : mots) {
      autres[debuts[(m >> decalage) & (CHIFFRES - 1)]++] = m;
    }
    mots.swap(autres);
  }
}

}  // namespace

void trier_par_montant_rapide(Transaction* t, std::int32_t n) {
  if (n <= 1) {
    return;
  }
  std::int64_t montant_min = t[0].montant;
  std::int64_t montant_max = t[0].montant;
  std::int32_t id_min = t[0].id;
  std::int32_t id_max = t[0].id;
  for (std::int32_t i = 1; i < n; i++) {
    montant_min = std::min(montant_min, t[i].montant);
    montant_max = std::max(montant_max, t[i].montant);
    id_min = std::min(id_min, t[i].id);
    id_max = std::max(id_max, t[i].id);
  }
  const std::uint64_t ecart_montant =
      static_cast<std::uint64_t>(montant_max) - static_cast<std::uint64_t>(montant_min);
  const auto ecart_id = static_cast<std::uint64_t>(std::int64_t{id_max} - id_min);
  constexpr std::uint64_t DEUX_PUISSANCE_32 = std::uint64_t{1} << 32;
  if (ecart_montant >= DEUX_PUISSANCE_32 || ecart_id >= DEUX_PUISSANCE_32) {
    trier_par_comparaison(t, n);
    return;
  }
  // The pair (amount, id) as one 32-bit key that orders like it, with the
  // record's position in the low half of a word: a radix sort of the words
  // on their high half sorts the records, which then move once each, along
  // the cycles of the permutation.
  if ((ecart_montant + 1) * (ecart_id + 1) > DEUX_PUISSANCE_32) {
    trier_par_comparaison(t, n);
    return;
  }
  const auto taille = static_cast<std::size_t>(n);
  std::vector<std::uint64_t> mots(taille);
  for (std::size_t i = 0; i < taille; i++) {
    const std::uint64_t cle =
        (static_cast<std::uint64_t>(t[i].montant) - static_cast<std::uint64_t>(montant_min)) *
            (ecart_id + 1) +
        static_cast<std::uint64_t>(std::int64_t{t[i].id} - id_min);
    mots[i] = cle << 32 | i;
  }
  trier_par_cle_haute(mots);
  // The record that belongs at position i stands at the low half of mots[i];
  // a slot already filled is marked by pointing at itself.
  constexpr std::uint64_t POSITION = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < taille; i++) {
    auto origine = static_cast<std::size_t>(mots[i] & POSITION);
    if (origine == i) {
      continue;
    }
    const Transaction premier = t[i];
    std::size_t j = i;
    while (origine != i) {
      t[j] = t[origine];
      mots[j] = j;
      j = origine;
      origine = static_cast<std::size_t>(mots[j] & POSITION);
    }
    t[j] = premier;
    mots[j] = j;
  }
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
  if (somme < 0) {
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
