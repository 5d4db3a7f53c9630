// The naive count compares each record's client with those of the records before it.
// Pitfalls: any 32-bit value is a client, negative ones and those past NB_CLIENTS - 1
// too; n <= 0 gives 0.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

std::int32_t nb_clients_distincts(const Transaction* t, std::int32_t n) {
  return ::nb_clients_distincts(t, n);
}

}  // namespace essai
