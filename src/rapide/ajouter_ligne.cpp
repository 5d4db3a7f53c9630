/*
 * Appends a string, terminator included, at the tracked length, so no append rescans the text.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rapide.h"

void ajouter_ligne_rapide(RapportRapide* rapport, const char* ligne) {
  const std::size_t taille = std::strlen(ligne);
  std::memcpy(rapport->texte + rapport->longueur, ligne, taille + 1);
  rapport->longueur += static_cast<std::int32_t>(taille);
}
