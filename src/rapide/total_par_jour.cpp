/*
 * Sets totaux[0 .. NB_JOURS-1] to the sum of amounts per day.
 */
#include <cstdint>

#include "rapide.h"
#include "totaux.h"

void total_par_jour_rapide(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  jumeaux::total_par_cle<&Transaction::jour>(t, n, NB_JOURS, totaux);
}
