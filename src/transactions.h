#ifndef BANQUE_TRANSACTIONS_H_
#define BANQUE_TRANSACTIONS_H_

#include <cstdint>

// Size of the run's data set: records generated and queries issued.
constexpr std::int32_t NB_TRANSACTIONS = 30000;
// Client numbers of a generated data set are 0 .. NB_CLIENTS - 1.
constexpr std::int32_t NB_CLIENTS = 2000;
// Day numbers of a generated data set are 0 .. NB_JOURS - 1.
constexpr std::int32_t NB_JOURS = 1000;

// One bank transaction.  A data set is a contiguous array of these, passed as
// a pointer to the first record and a count; a record's position is not its id.
struct Transaction {
  std::int32_t id;
  std::int32_t client;   // 0 .. NB_CLIENTS - 1 when generated
  std::int32_t jour;     // 0 .. NB_JOURS - 1 when generated
  std::int64_t montant;  // -50000 .. 50000 when generated
};

// Returns the next draw, in [0, 2^31 - 1], of the process-wide generator and
// advances its state by one step.  The state starts from a fixed seed at
// program load and is never reset, so the sequence of draws is the same in
// every run.  Not thread-safe.  O(1).
std::uint64_t alea();

// Allocates with malloc and fills n records from alea(): identifiers are a
// permutation of 0 .. n - 1; client, jour and montant of a record depend on
// its position only; about one record in twenty after the first carries the
// negated amount of an earlier record.  Advances the generator by 5n - 2 draws.
// Returns null, drawing nothing, when n <= 0 or when the allocation fails.
// The caller owns the block and releases it with free().
// O(n) time, one block of n records.
Transaction* generer_transactions(std::int32_t n);

// As generer_transactions, into the caller's memory: the same records, the
// generator advanced by the same draws.
// REQUIRES: n >= 1; t holds n records.  O(n), no allocation.
void generer_transactions_dans(Transaction* t, std::int32_t n);

#endif  // BANQUE_TRANSACTIONS_H_
