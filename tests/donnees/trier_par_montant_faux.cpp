// A wrong exercise, for the tests of the exercise check: the sort orders the
// records by amount alone, keeping equal amounts in the order they came in.

#include <algorithm>

#include "essai.h"

namespace essai {

void trier_par_montant(Transaction* t, std::int32_t n) {
  std::stable_sort(
      t, t + n, [](const Transaction& a, const Transaction& b) { return a.montant < b.montant; });
}

}  // namespace essai
