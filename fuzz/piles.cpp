// The folded-stack reader of flamme, its views and its SVG writer on any
// bytes: they must return, without a sanitizer report, whatever the lines
// hold.

#include <cstdint>
#include <sstream>
#include <string>

#include "flamme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  std::istringstream texte(std::string(reinterpret_cast<const char*>(donnees), taille));
  LignesIgnorees ignorees;
  const Cadre racine = lire_piles(texte, &ignorees);
  raisons(ignorees);
  std::ostringstream svg;
  ecrire_svg(racine, "fuzz", svg);
  // The differential graph of the walk-through's steps, against the stacks
  // as read.
  const Cadre vue = fusionner_recursion(enraciner(replier_noyau(racine), "main"));
  OptionsSvg options;
  options.avant = &racine;
  std::ostringstream diff;
  ecrire_svg(vue, "fuzz", diff, options);
  return 0;
}
