// A wrong exercise, for the tests of the exercise check: the per-day totals
// leave out the last record.

#include "essai.h"

namespace essai {

void total_par_jour(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  ::total_par_jour(t, n - 1, totaux);
}

}  // namespace essai
