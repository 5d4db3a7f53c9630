// What a mark of the phase clock (src/phases.h) costs: with PHASES_FICHIER
// set, one read of the thread's CPU clock and a name found; unset, a test.
//
//   bench_phases --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "phases.h"

namespace {

// The file is never written: the state is switched by hand, so that one
// process measures both paths.
void marque(benchmark::State& etat, int actif) {
  phases_etat_.etat = actif ? 1 : 2;
  phases_etat_.courante = -1;
  for (auto _ : etat) {
    phase_marquer("un");
    phase_marquer("deux");
  }
  etat.SetItemsProcessed(2 * etat.iterations());
  phases_etat_.etat = 3;
}

void marque_active(benchmark::State& etat) {
  marque(etat, 1);
}

void marque_sans_fichier(benchmark::State& etat) {
  marque(etat, 0);
}

BENCHMARK(marque_active);
BENCHMARK(marque_sans_fichier);

}  // namespace

BENCHMARK_MAIN();
