/*
 * Adds to twelve counters the number of records in each category, given records in ascending order
 * of amount. Seven binary searches, each starting where the previous one ended, cut the array into
 * eight amount ranges. Ranges that split further on client or day are scanned for one side only,
 * and the other side is what remains of the range's size.
 */
#include <algorithm>
#include <cstdint>

#include "rapide.h"

namespace {

// The first of t[debut .. n-1] whose amount exceeds seuil, or n.
// REQUIRES: t[debut .. n-1] in ascending order of montant.
std::int32_t premier_au_dela(const Transaction* t, std::int32_t debut, std::int32_t n,
                             std::int64_t seuil) {
  std::int32_t bas = debut;
  std::int32_t haut = n;
  // Everything before bas is at most seuil and everything from haut on exceeds it, so the loop
  // ends with both on the boundary.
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
  // Amounts are integers, so above -5001 means -5000 or more: -5001 still falls in the range that
  // ends here, and -5000 opens the next.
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
  // The counters are added to, not reset, so what nb held on entry carries over.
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
