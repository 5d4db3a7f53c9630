// The naive count compares each record's client with those of the records before it.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

std::int32_t nb_clients_distincts(const Transaction* t, std::int32_t n) {
  return ::nb_clients_distincts(t, n);
}

}  // namespace essai
