// graphe_appels: reads `gprof -b` output on standard input and writes the
// call graph in Graphviz's dot language on standard output.

#include <iostream>

#include "graphe_appels.h"

int main() {
  const GrapheAppels graphe = lire_graphe_gprof(std::cin);
  if (graphe.fonctions.empty()) {
    std::cerr << "graphe_appels: no gprof call graph on standard input\n";
    return 1;
  }
  ecrire_dot(graphe, std::cout);
  return std::cout.good() ? 0 : 1;
}
