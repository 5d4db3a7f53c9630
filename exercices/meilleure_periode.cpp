// The naive search sums every window of consecutive days afresh.
// Pitfalls: the window holds its first and its last day (a day off at its end is the
// usual slip); ties go to the smallest first day, then the smallest last day.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

std::int64_t meilleure_periode(const std::int64_t* totaux, std::int32_t nb_jours,
                               std::int32_t* debut, std::int32_t* fin) {
  return ::meilleure_periode(totaux, nb_jours, debut, fin);
}

}  // namespace essai
