// The run looks up 30000 identifiers; each naive lookup scans from the first record.
// Pitfalls: the first record with that id, null for n <= 0; an index kept between calls
// and keyed by the records' address or count answers from records passed earlier.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

const Transaction* rechercher_par_id(const Transaction* t, std::int32_t n, std::int32_t id) {
  return ::rechercher_par_id(t, n, id);
}

}  // namespace essai
