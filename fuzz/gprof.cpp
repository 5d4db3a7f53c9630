// The gprof reader of graphe_appels on any bytes: it must return, without a
// sanitizer report, and what it read must draw.

#include <cstdint>
#include <sstream>
#include <string>

#include "graphe_appels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  std::istringstream texte(std::string(reinterpret_cast<const char*>(donnees), taille));
  const GrapheAppels graphe = lire_graphe_gprof(texte);
  std::ostringstream dot;
  ecrire_dot(graphe, dot);
  trouver(graphe, "main");
  return 0;
}
