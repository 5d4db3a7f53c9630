// flamme: reads folded stacks on standard input and writes a flame graph as
// SVG on standard output.  The one argument is the picture's title.

#include <iostream>
#include <limits>
#include <string>

#include "flamme.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--help") {
    std::cout << "usage: flamme [TITLE] <STACKS.folded >GRAPH.svg\n"
              << "Lines are skipped, and counted on stderr, past " << PILES_LIGNE_MAX
              << " bytes or " << PILES_PROFONDEUR_MAX << " frames,\nor past " << PILES_CADRES_MAX
              << " distinct frames in all; counts and their total are at most\n"
              << std::numeric_limits<std::int64_t>::max() << ".\n";
    return 0;
  }
  const std::string titre = argc > 1 ? argv[1] : "Flame graph";
  LignesIgnorees ignorees;
  const Cadre racine = lire_piles(std::cin, &ignorees);
  for (const std::string& raison : raisons(ignorees)) {
    std::cerr << "flamme: " << raison << " skipped\n";
  }
  if (racine.echantillons == 0) {
    std::cerr << "flamme: no folded stacks on standard input\n";
    return 1;
  }
  ecrire_svg(racine, titre, std::cout);
  return std::cout.good() ? 0 : 1;
}
