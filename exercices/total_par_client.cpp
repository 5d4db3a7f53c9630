// The naive totals scan every record once for each of the 2000 clients.
// Pitfalls: every entry is rewritten, 0 for a client without records; a client outside
// 0 .. NB_CLIENTS - 1 counts nowhere, and nothing is written past the table.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

void total_par_client(const Transaction* t, std::int32_t n, std::int64_t* totaux) {
  ::total_par_client(t, n, totaux);
}

}  // namespace essai
