#ifndef BANQUE_TESTS_JEUX_ALEATOIRES_H_
#define BANQUE_TESTS_JEUX_ALEATOIRES_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "transactions.h"

// Small generated data sets for comparing two versions of an analysis, the
// same from one run of the tests to the next.
class JeuxAleatoires : public ::testing::Test {
 protected:
  std::int32_t entier(std::int32_t min, std::int32_t max) {
    return std::uniform_int_distribution<std::int32_t>(min, max)(hasard_);
  }

  // From 0 to 60 records: ids in -etendue_id .. etendue_id, keys (client and
  // day) in cle_min .. cle_max, amounts in -montant_max .. montant_max.
  std::vector<Transaction> jeu(std::int32_t etendue_id, std::int32_t cle_min, std::int32_t cle_max,
                               std::int32_t montant_max) {
    std::vector<Transaction> t(static_cast<std::size_t>(entier(0, 60)));
    for (auto& x : t) {
      x = {entier(-etendue_id, etendue_id), entier(cle_min, cle_max), entier(cle_min, cle_max),
           entier(-montant_max, montant_max)};
    }
    return t;
  }

  // The count to pass: the records', or from -3 to 0 one time in ten, so that
  // empty and negative counts come up too.
  std::int32_t compte(const std::vector<Transaction>& t) {
    return entier(0, 9) == 0 ? entier(-3, 0) : static_cast<std::int32_t>(t.size());
  }

 private:
  std::mt19937_64 hasard_{20261215};
};

#endif  // BANQUE_TESTS_JEUX_ALEATOIRES_H_
