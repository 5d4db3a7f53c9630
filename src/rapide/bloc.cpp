#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "rapide.h"

Bloc reserver_bloc(bool grandes_pages) {
  // Twice the size, so that an aligned block lies inside; the rest goes back.
  void* carte =
      mmap(nullptr, 2 * TAILLE_BLOC, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (carte == MAP_FAILED) {
    return {nullptr, false};
  }
  const std::size_t reste = reinterpret_cast<std::uintptr_t>(carte) % TAILLE_BLOC;
  const std::size_t decalage = reste == 0 ? 0 : TAILLE_BLOC - reste;
  char* debut = static_cast<char*>(carte) + decalage;
  if (decalage > 0) {
    munmap(carte, decalage);
  }
  munmap(debut + TAILLE_BLOC, TAILLE_BLOC - decalage);
  // A refusal leaves ordinary pages, which hold the same bytes.
  if (grandes_pages) {
    madvise(debut, TAILLE_BLOC, MADV_HUGEPAGE);
  }
  // After the first write, a second page already in memory means that the
  // kernel mapped the whole block at once.
  *static_cast<volatile char*>(debut) = 0;
  const auto taille_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  unsigned char presente = 0;
  const bool grande = grandes_pages && mincore(debut + taille_page, taille_page, &presente) == 0 &&
                      (presente & 1) != 0;
  return {debut, grande};
}

void liberer_bloc(const Bloc& b) {
  munmap(b.debut, TAILLE_BLOC);
}
