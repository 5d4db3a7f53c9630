/*
 * Counts distinct clients in two ways: by sorting a copy of the identifiers and dropping repeats,
 * or by marking one byte per possible value in a table. The table version falls back to the sort
 * when the client span is too wide for the record count.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "etendue.h"
#include "rapide.h"

std::int32_t nb_clients_distincts_rapide(const Transaction* t, std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  std::vector<std::int32_t> clients(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; i++) {
    clients[static_cast<std::size_t>(i)] = t[i].client;
  }
  std::sort(clients.begin(), clients.end());
  return static_cast<std::int32_t>(std::unique(clients.begin(), clients.end()) - clients.begin());
}

std::int32_t nb_clients_distincts_par_table(const Transaction* t, std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  std::int32_t min = 0;
  const std::uint64_t ecart = jumeaux::ecart_de<&Transaction::client>(t, n, &min);
  if (!jumeaux::table_raisonnable(ecart, n)) {
    return nb_clients_distincts_rapide(t, n);
  }
  // Marked without being read, then counted: no load waits on the store
  // before it.
  std::vector<unsigned char> vu(static_cast<std::size_t>(ecart) + 1, 0);
  for (std::int32_t i = 0; i < n; i++) {
    vu[static_cast<std::size_t>(std::int64_t{t[i].client} - min)] = 1;
  }
  // Each mark is 0 or 1, so their sum is the count; the 32-bit start value makes the sum 32 bits
  // wide.
  return std::accumulate(vu.begin(), vu.end(), std::int32_t{0});
}
