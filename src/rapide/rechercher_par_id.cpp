#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "etendue.h"
#include "execution.h"
#include "rapide.h"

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
  if (!jumeaux::table_raisonnable(ecart, n)) {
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
