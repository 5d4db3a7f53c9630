// A wrong exercise, for the tests of the exercise check: each window's sum is
// right, from prefix sums, but the window it names ends a day late.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "essai.h"

namespace essai {

std::int64_t meilleure_periode(const std::int64_t* totaux, std::int32_t nb_jours,
                               std::int32_t* debut, std::int32_t* fin) {
  std::int64_t meilleur = totaux[0];
  *debut = 0;
  *fin = 0;
  if (nb_jours <= 0) {
    return meilleur;
  }
  // prefixes[k]: the sum of the first k days.
  std::vector<std::int64_t> prefixes(static_cast<std::size_t>(nb_jours) + 1, 0);
  for (std::size_t k = 0; k < static_cast<std::size_t>(nb_jours); k++) {
    prefixes[k + 1] = prefixes[k] + totaux[k];
  }
  for (std::int32_t i = 0; i < nb_jours; i++) {
    for (std::int32_t j = i + 1; j <= nb_jours; j++) {
      const std::int64_t somme =
          prefixes[static_cast<std::size_t>(j)] - prefixes[static_cast<std::size_t>(i)];
      if (somme > meilleur) {
        meilleur = somme;
        *debut = i;
        *fin = j;
      }
    }
  }
  return meilleur;
}

}  // namespace essai
