#ifndef BANQUE_RAPIDE_ETENDUE_H_
#define BANQUE_RAPIDE_ETENDUE_H_

// What the twins that count keys in a table share: whether a key span is
// small enough for one, and the span of a field.  Inline, so that each twin
// keeps them in its own loops.

#include <algorithm>
#include <cstdint>

#include "transactions.h"

namespace jumeaux {

// A key span this many times the record count, plus a fixed allowance, is
// small enough to count keys in a table rather than sort them.
inline constexpr std::uint64_t FACTEUR_ETENDUE = 8;
inline constexpr std::uint64_t ETENDUE_LIBRE = 1 << 16;

// ecart: the largest key minus the smallest, so the table has ecart + 1 slots.
inline bool table_raisonnable(std::uint64_t ecart, std::int32_t n) {
  return ecart < FACTEUR_ETENDUE * static_cast<std::uint64_t>(n) + ETENDUE_LIBRE;
}

// The smallest value of a 32-bit field over t[0 .. n-1], and how far the
// largest lies above it, computed in 64 bits since that can exceed 2^31.
// REQUIRES: n >= 1.
template <std::int32_t Transaction::*champ>
std::uint64_t ecart_de(const Transaction* t, std::int32_t n, std::int32_t* min) {
  std::int32_t plus_petit = t[0].*champ;
  std::int32_t plus_grand = t[0].*champ;
  for (std::int32_t i = 1; i < n; i++) {
    plus_petit = std::min(plus_petit, t[i].*champ);
    plus_grand = std::max(plus_grand, t[i].*champ);
  }
  *min = plus_petit;
  return static_cast<std::uint64_t>(std::int64_t{plus_grand} - plus_petit);
}

}  // namespace jumeaux

#endif  // BANQUE_RAPIDE_ETENDUE_H_
