/*
 * Sets totaux[0 .. NB_CLIENTS-1] to the sum of amounts per client.
 */
#include <cstdint>

#include "rapide.h"
#include "totaux.h"

void total_par_client_rapide(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  jumeaux::total_par_cle<&Transaction::client>(t, n, NB_CLIENTS, totaux);
}
