// The naive search sums every window of consecutive days afresh.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

std::int64_t meilleure_periode(const std::int64_t* totaux, std::int32_t nb_jours,
                               std::int32_t* debut, std::int32_t* fin) {
  return ::meilleure_periode(totaux, nb_jours, debut, fin);
}

}  // namespace essai
