/*
 * Fills arrays of records from one hidden 64-bit state. The data depends on the exact order of
 * calls to alea(). The allocating function delegates to the filling one, which writes front to
 * back, then shuffles ids.
 */
#include "transactions.h"

#include <cstddef>
#include <cstdlib>

namespace {

// Knuth's MMIX linear congruential generator.
constexpr std::uint64_t MULTIPLICATEUR_ALEA = 6364136223846793005ULL;
constexpr std::uint64_t INCREMENT_ALEA = 1442695040888963407ULL;

std::uint64_t etat_alea = 20261020;

}  // namespace

std::uint64_t alea() {
  etat_alea = etat_alea * MULTIPLICATEUR_ALEA + INCREMENT_ALEA;
  // The top 31 bits are kept, since the low bits of a generator modulo 2^64 have short periods.
  return etat_alea >> 33;
}

Transaction* generer_transactions(std::int32_t n) {
  if (n <= 0) {
    return nullptr;
  }
  auto* t =
      static_cast<Transaction*>(std::malloc(static_cast<std::size_t>(n) * sizeof(Transaction)));
  if (t == nullptr) {
    return nullptr;
  }

  generer_transactions_dans(t, n);
  return t;
}

void generer_transactions_dans(Transaction* t, std::int32_t n) {
  for (std::int32_t i = 0; i < n; i++) {
    t[i].id = i;
    t[i].client = static_cast<std::int32_t>(alea() % 2000);
    t[i].jour = static_cast<std::int32_t>(alea() % 1000);
    if (i > 0 && alea() % 20 == 0) {
      const auto k = static_cast<std::int32_t>(alea() % static_cast<std::uint64_t>(i));
      // k is below i, so record k already has its amount.
      t[i].montant = -t[k].montant;
    } else {
      t[i].montant = static_cast<std::int64_t>(alea() % 100001) - 50000;
    }
  }
  // Fisher-Yates over the ids alone: j may equal i, and the other fields stay at their positions.
  for (std::int32_t i = n - 1; i >= 1; i--) {
    const auto j = static_cast<std::int32_t>(alea() % static_cast<std::uint64_t>(i + 1));
    const std::int32_t id = t[i].id;
    t[i].id = t[j].id;
    t[j].id = id;
  }
}
