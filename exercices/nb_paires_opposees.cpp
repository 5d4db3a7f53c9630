// The naive count tests every pair of the 30000 records.
// Pitfalls: two zero amounts form a pair, INT64_MIN has no opposite and pairs with
// nothing, and the records come in no particular order.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

std::int64_t nb_paires_opposees(const Transaction* t, std::int32_t n) {
  return ::nb_paires_opposees(t, n);
}

}  // namespace essai
