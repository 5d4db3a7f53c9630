/*
 * Counts the ways to make a sum from the first nb_pieces coins, ignoring order, one coin at a
 * time.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analyses.h"
#include "rapide.h"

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
    // Going up, facons[s - p] already includes coin p, so the coin can be used repeatedly.
    for (std::size_t s = p; s < facons.size(); s++) {
      facons[s] += facons[s - p];
    }
  }
  return facons.back();
}
