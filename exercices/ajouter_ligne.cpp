// The naive append measures the whole report, from its first byte, on every line.
// Pitfalls: copy the line's NUL with it and write nothing past it; rapport->longueur
// starts at 0 and is yours to keep up to date.
// As given, it calls the naive version: correct, and no faster.  Replace the
// body with your own, then run `cmake --build build --target essai`.

#include "essai.h"

namespace essai {

void ajouter_ligne(RapportRapide* rapport, const char* ligne) {
  ::ajouter_ligne(rapport->texte, ligne);
}

}  // namespace essai
