#include "rapide.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "analyses.h"

namespace {

constexpr std::int32_t CASE_VIDE = -1;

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

std::int32_t sonde_la_plus_longue(const IndexParId& index) {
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
