// How each naive analysis and its efficient twin grow with the size of their
// input.  Complexity() fits each family to the usual orders of growth.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analyses.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"

namespace {

// Hands back the generated records in a vector that frees itself. The generator's block goes back
// through std::free, not delete, and only after the copy has been made from it.
std::vector<Transaction> jeu(std::int32_t n) {
  Transaction* t = generer_transactions(n);
  std::vector<Transaction> copie(t, t + n);
  std::free(t);
  return copie;
}

// The library keeps sizes as 64-bit integers while the analyses take 32-bit counts. The narrowing
// loses nothing for the sizes registered below, 16384 at most.
std::int32_t taille(const benchmark::State& etat) {
  return static_cast<std::int32_t>(etat.range(0));
}

// n lookups over n records, with the query identifiers of the program.
void recherche_naif(benchmark::State& etat) {
  // Generated before the loop, so that building the records is not part of the measured time.
  const auto t = jeu(taille(etat));
  for (auto _ : etat) {
    std::int64_t somme = 0;
    for (std::int32_t id = 0; id < taille(etat); id++) {
      // The result is dereferenced unchecked: the generated records must hold every identifier
      // from 0 to n - 1.
      somme += rechercher_par_id(t.data(), taille(etat), id)->montant;
    }
    // Without a visible use of the sum, the compiler could drop the lookups that produce it.
    benchmark::DoNotOptimize(somme);
  }
  etat.SetComplexityN(etat.range(0));
}

void recherche_rapide(benchmark::State& etat) {
  const auto t = jeu(taille(etat));
  for (auto _ : etat) {
    // Built inside the timed loop, so the fast side pays for its index on each iteration and the
    // comparison with the naive scans stays fair.
    const IndexParId index = indexer_par_id(t.data(), taille(etat));
    std::int64_t somme = 0;
    for (std::int32_t id = 0; id < taille(etat); id++) {
      somme += rechercher_par_id_rapide(index, id)->montant;
    }
    benchmark::DoNotOptimize(somme);
  }
  etat.SetComplexityN(etat.range(0));
}

// All client numbers distinct: the naive count's worst case, n(n - 1)/2.
std::vector<Transaction> clients_distincts(std::int32_t n) {
  // Overwrites the generated client numbers with 0 to n - 1, leaving the other fields alone. For n
  // = 1024 the naive count then makes 1024 * 1023 / 2 = 523776 comparisons.
  auto t = jeu(n);
  for (std::int32_t i = 0; i < n; i++) {
    t[static_cast<std::size_t>(i)].client = i;
  }
  return t;
}

void clients_naif(benchmark::State& etat) {
  const auto t = clients_distincts(taille(etat));
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nb_clients_distincts(t.data(), taille(etat)));
  }
  etat.SetComplexityN(etat.range(0));
}

void clients_rapide(benchmark::State& etat) {
  const auto t = clients_distincts(taille(etat));
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nb_clients_distincts_rapide(t.data(), taille(etat)));
  }
  etat.SetComplexityN(etat.range(0));
}

void totaux_naif(benchmark::State& etat) {
  const auto t = jeu(taille(etat));
  // One slot per client, allocated once outside the timing. The callee receives no length, so the
  // size must follow NB_CLIENTS.
  std::vector<std::int64_t> totaux(NB_CLIENTS);
  for (auto _ : etat) {
    total_par_client(t.data(), taille(etat), totaux.data());
    // The totals are never read here; this makes the compiler treat memory as observed, so that
    // their writes are kept.
    benchmark::ClobberMemory();
  }
  etat.SetComplexityN(etat.range(0));
}

void totaux_rapide(benchmark::State& etat) {
  const auto t = jeu(taille(etat));
  std::vector<std::int64_t> totaux(NB_CLIENTS);
  for (auto _ : etat) {
    total_par_client_rapide(t.data(), taille(etat), totaux.data());
    benchmark::ClobberMemory();
  }
  etat.SetComplexityN(etat.range(0));
}

// Uses the amounts of d generated records as d daily totals, which lets the number of days follow
// the benchmark's size.
std::vector<std::int64_t> jours(std::int32_t d) {
  const auto t = jeu(d);
  std::vector<std::int64_t> totaux(static_cast<std::size_t>(d));
  for (std::size_t k = 0; k < totaux.size(); k++) {
    totaux[k] = t[k].montant;
  }
  return totaux;
}

void periode_naif(benchmark::State& etat) {
  const auto totaux = jours(taille(etat));
  std::int32_t debut = 0, fin = 0;
  for (auto _ : etat) {
    benchmark::DoNotOptimize(meilleure_periode(totaux.data(), taille(etat), &debut, &fin));
  }
  etat.SetComplexityN(etat.range(0));
}

void periode_rapide(benchmark::State& etat) {
  const auto totaux = jours(taille(etat));
  std::int32_t debut = 0, fin = 0;
  for (auto _ : etat) {
    benchmark::DoNotOptimize(meilleure_periode_rapide(totaux.data(), taille(etat), &debut, &fin));
  }
  etat.SetComplexityN(etat.range(0));
}

void paires_naif(benchmark::State& etat) {
  const auto t = jeu(taille(etat));
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nb_paires_opposees(t.data(), taille(etat)));
  }
  etat.SetComplexityN(etat.range(0));
}

void paires_rapide(benchmark::State& etat) {
  const auto t = jeu(taille(etat));
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nb_paires_opposees_rapide(t.data(), taille(etat)));
  }
  etat.SetComplexityN(etat.range(0));
}

// Calls that nb_facons_rendre(somme, 8) makes, the call itself included: the
// recursion's cost, to which its time is fitted.
double appels_recursion(benchmark::IterationCount somme) {
  constexpr int plancher = 200;  // amounts go down to -199 at most
  // Column i stands for the amount i - 200, so amounts of 0 and below get columns too. They keep
  // the initial 1.0, a call that returns at once, as does the row without coins.
  const auto s_max = static_cast<std::size_t>(somme) + plancher + 1;
  std::vector<std::vector<double>> appels(9, std::vector<double>(s_max, 1.0));
  for (std::int32_t k = 1; k <= 8; k++) {
    const std::int32_t p = valeur_piece(k - 1);
    // Starts at amount 1. Both terms are ready by then: a smaller column of the same row and the
    // same column of the row before. With a first coin of 1, amount 1 costs 1 + 1 + 1 = 3 calls
    // and amount 2 costs 1 + 3 + 1 = 5.
    for (std::size_t i = plancher + 1; i < s_max; i++) {
      appels[static_cast<std::size_t>(k)][i] =
          1.0 + appels[static_cast<std::size_t>(k)][i - static_cast<std::size_t>(p)] +
          appels[static_cast<std::size_t>(k - 1)][i];
    }
  }
  return appels[8][s_max - 1];
}

// The size is the amount to pay, with all eight coins.
void rendre_naif(benchmark::State& etat) {
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nb_facons_rendre(taille(etat), 8));
  }
  etat.SetComplexityN(etat.range(0));
  // The plot draws the fitted curve as coefficient times this count.
  etat.counters["appels"] = appels_recursion(etat.range(0));
}

void rendre_rapide(benchmark::State& etat) {
  for (auto _ : etat) {
    benchmark::DoNotOptimize(nb_facons_rendre_rapide(taille(etat), 8));
  }
  etat.SetComplexityN(etat.range(0));
}

// The size is the number of report lines, each as long as a "client" line.
void rapport_naif(benchmark::State& etat) {
  // The line appended below is 20 bytes long, so 32 per line leaves room to spare; the last byte
  // is for the terminator.
  std::vector<char> tampon(static_cast<std::size_t>(taille(etat)) * 32 + 1);
  for (auto _ : etat) {
    // Each iteration must restart from an empty report, or the text would outgrow the buffer.
    tampon[0] = '\0';
    for (std::int32_t i = 0; i < taille(etat); i++) {
      ajouter_ligne(tampon.data(), "client;1234;-123456\n");
    }
    benchmark::ClobberMemory();
  }
  etat.SetComplexityN(etat.range(0));
}

void rapport_rapide(benchmark::State& etat) {
  std::vector<char> tampon(static_cast<std::size_t>(taille(etat)) * 32 + 1);
  for (auto _ : etat) {
    // The recorded length must agree with the text, hence 0 here and the terminator written just
    // after.
    RapportRapide rapport{tampon.data(), 0};
    rapport.texte[0] = '\0';
    for (std::int32_t i = 0; i < taille(etat); i++) {
      ajouter_ligne_rapide(&rapport, "client;1234;-123456\n");
    }
    benchmark::ClobberMemory();
  }
  etat.SetComplexityN(etat.range(0));
}

// Registers nom_naif and nom_rapide over the same doubling sizes, each with its own expected
// order. The last semicolon is left to the caller.
#define PAIRE(nom, min, max, ordre_naif, ordre_rapide) \
  BENCHMARK(nom##_naif)                                \
      ->RangeMultiplier(2)                             \
      ->Range(min, max)                                \
      ->Complexity(ordre_naif)                         \
      ->Unit(benchmark::kMicrosecond);                 \
  BENCHMARK(nom##_rapide)                              \
      ->RangeMultiplier(2)                             \
      ->Range(min, max)                                \
      ->Complexity(ordre_rapide)                       \
      ->Unit(benchmark::kMicrosecond)

PAIRE(recherche, 1 << 10, 1 << 14, benchmark::oNSquared, benchmark::oN);
PAIRE(clients, 1 << 10, 1 << 14, benchmark::oNSquared, benchmark::oNLogN);
PAIRE(totaux, 1 << 10, 1 << 14, benchmark::oN, benchmark::oN);
// Smaller sizes than the others because the naive side is cubic: 2^10 already means steps of the
// order of 2^30, and 2^14 would mean 2^42.
PAIRE(periode, 1 << 6, 1 << 10, benchmark::oNCubed, benchmark::oN);
PAIRE(paires, 1 << 10, 1 << 14, benchmark::oNSquared, benchmark::oNLogN);
// The naive recursion fits none of the usual orders, so its own call count serves as the curve.
PAIRE(rendre, 1 << 4, 1 << 8, appels_recursion, benchmark::oN);
PAIRE(rapport, 1 << 8, 1 << 12, benchmark::oNSquared, benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
