// The gprof reader of graphe_appels on any bytes: it must return, without a
// sanitizer report, a graph that draws or the reason it has none.

#include <cstdint>
#include <sstream>
#include <string>

#include "graphe_appels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  std::istringstream texte(std::string(reinterpret_cast<const char*>(donnees), taille));
  const LectureGprof lecture = lire_rapport_gprof(texte);
  std::ostringstream dot;
  ecrire_dot(lecture.graphe, dot);
  trouver(lecture.graphe, "main");
  return 0;
}
