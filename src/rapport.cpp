#include "rapport.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t EMPREINTE_DEPART = 0x14650FB0739D0383ULL;
constexpr std::uint64_t PREMIER_FNV = 0x100000001B3ULL;

}  // namespace

// Kept out of line so that each append's measuring shows in a profile as a
// call of its own, even in the optimised build.
[[gnu::noinline]] std::int32_t longueur(const char* s) {
  std::int32_t n = 0;
  while (s[n] != '\0') {
    n++;
  }
  return n;
}

void ajouter_ligne(char* rapport, const char* ligne) {
  const std::int32_t fin = longueur(rapport);
  std::int32_t i = 0;
  while (ligne[i] != '\0') {
    rapport[fin + i] = ligne[i];
    i++;
  }
  rapport[fin + i] = '\0';
}

std::uint64_t empreinte(const char* s) {
  std::uint64_t h = EMPREINTE_DEPART;
  for (const char* p = s; *p != '\0'; p++) {
    h ^= static_cast<unsigned char>(*p);
    h *= PREMIER_FNV;
  }
  return h;
}

std::uint64_t empreinte_de(const char* s, std::size_t n) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the low one");
  std::uint64_t h = EMPREINTE_DEPART;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t huit = 0;
    std::memcpy(&huit, s + i, 8);
    for (int k = 0; k < 8; k++) {
      h ^= huit & 0xff;
      h *= PREMIER_FNV;
      huit >>= 8;
    }
  }
  for (; i < n; i++) {
    h ^= static_cast<unsigned char>(s[i]);
    h *= PREMIER_FNV;
  }
  return h;
}
