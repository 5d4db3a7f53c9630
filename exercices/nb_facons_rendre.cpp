// The naive count recomputes every smaller amount each time its recursion meets it.
// Pitfalls: there is 1 way to pay 0, and none to pay a negative amount, or a positive
// one without coins.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

std::int64_t nb_facons_rendre(std::int32_t somme, std::int32_t nb_pieces) {
  return ::nb_facons_rendre(somme, nb_pieces);
}

}  // namespace essai
