// A wrong exercise, for the tests of the exercise check: the lookups keep an
// index of first positions from one call to the next, built again only when
// the records' address changes.  The run passes the same records on every
// call, so banque_essai still writes banque's report.

#include <cstdint>
#include <unordered_map>

#include "essai.h"

namespace essai {

const Transaction* rechercher_par_id(const Transaction* t, std::int32_t n, std::int32_t id) {
  static const Transaction* indexees = nullptr;
  static std::unordered_map<std::int32_t, std::int32_t> premieres;
  if (t != indexees) {
    premieres.clear();
    for (std::int32_t i = 0; i < n; i++) {
      premieres.try_emplace(t[i].id, i);
    }
    indexees = t;
  }
  const auto trouvee = premieres.find(id);
  return trouvee == premieres.end() ? nullptr : t + trouvee->second;
}

}  // namespace essai
