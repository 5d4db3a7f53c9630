#include <cstdint>

#include "rapide.h"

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
