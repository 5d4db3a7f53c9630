// The run sorts its 30000 records once, by amount then identifier, with qsort.
// Pitfalls: ties on the amount go by id, which a sort by amount alone, or a radix pass
// that is not stable, loses; whole records move.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

void trier_par_montant(Transaction* t, std::int32_t n) {
  ::trier_par_montant(t, n);
}

}  // namespace essai
