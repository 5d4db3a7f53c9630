/*
 * Counts the pairs of records whose amounts add up to zero. The first method sorts a copy of the
 * amounts and looks up each positive group's opposite. The second needs records already in
 * ascending order of amount: it counts the positives in a table when the largest is small enough
 * for n, and otherwise closes in from both ends.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "etendue.h"
#include "rapide.h"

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
      // Zeros pair among themselves: 4 zeros give 4 * 3 / 2 = 6 pairs.
      nb += k * (k - 1) / 2;
    } else if (a > 0) {
      // Searching only from the positive side counts each pair once and never negates INT64_MIN.
      const auto [d, f] = std::equal_range(montants.begin(), montants.end(), -a);
      nb += k * (f - d);
    }
    debut = fin;
  }
  return nb;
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
  if (t[n - 1].montant > 0 && jumeaux::table_raisonnable(plus_grand, n)) {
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
      // With a largest amount of 50 there are 52 slots: -80 is capped to slot 51 and adds 0.
      const auto oppose = std::min(static_cast<std::uint64_t>(-t[i].montant), plus_grand + 1);
      nb += nb_positifs[oppose];
    }
    return nb;
  }
  std::int64_t nb = 0;
  while (bas < haut && t[bas].montant < 0 && t[haut].montant > 0) {
    const std::int64_t negatif = -t[bas].montant;
    const std::int64_t positif = t[haut].montant;
    // The amount of larger magnitude has no partner left, since those remaining on the other side
    // only get closer to zero.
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
      // Every record of one group pairs with every record of the other: three of -20 and two of 20
      // give 6.
      nb += std::int64_t{fin_bas - bas} * (haut - debut_haut);
      bas = fin_bas;
      haut = debut_haut;
    }
  }
  // The loop never steps over a zero, so all of them lie in bas .. haut, perhaps beside leftovers
  // of one sign; with bas past haut there are none.
  std::int64_t zeros = 0;
  for (std::int32_t i = bas; i <= haut; i++) {
    zeros += t[i].montant == 0 ? 1 : 0;
  }
  return nb + zeros * (zeros - 1) / 2;
}
