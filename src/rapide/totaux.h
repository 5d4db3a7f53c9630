#ifndef BANQUE_RAPIDE_TOTAUX_H_
#define BANQUE_RAPIDE_TOTAUX_H_

// The one pass of both totals, per client and per day: a template on the
// key, so that each total compiles to its own loop.

#include <algorithm>
#include <cstdint>

#include "transactions.h"

namespace jumeaux {

// Sets totaux[0 .. nb_cles-1] to the sums of the amounts by key, keys out of
// range ignored.  O(nb_cles + n) time, no memory.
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

}  // namespace jumeaux

#endif  // BANQUE_RAPIDE_TOTAUX_H_
