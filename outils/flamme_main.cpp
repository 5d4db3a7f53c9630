// flamme: reads folded stacks on standard input and writes a flame graph as
// SVG on standard output.  The one argument is the picture's title.

#include <iostream>
#include <string>

#include "flamme.h"

int main(int argc, char** argv) {
  const std::string titre = argc > 1 ? argv[1] : "Flame graph";
  std::int64_t ignorees = 0;
  const Cadre racine = lire_piles(std::cin, &ignorees);
  if (ignorees > 0) {
    std::cerr << "flamme: " << ignorees << " line(s) without a sample count skipped\n";
  }
  if (racine.echantillons == 0) {
    std::cerr << "flamme: no folded stacks on standard input\n";
    return 1;
  }
  ecrire_svg(racine, titre, std::cout);
  return std::cout.good() ? 0 : 1;
}
