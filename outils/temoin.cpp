// The noise's two witnesses, timed between the programs of the truth table:
//
//   temoin registres   a loop that works in registers only
//   temoin memoire     scans of a data set and a text as large as the run's
//
// A noisy spell of a shared machine stretches the second and leaves the
// first alone; when both move, the machine itself was slower.  Each prints
// the value it computed, so that no work can be left out.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr std::uint64_t TOURS_REGISTRES = 60000000;
// The run's records are 24 bytes, 30000 of them; its report about 120 KB.
constexpr std::size_t NB_ENREGISTREMENTS = 30000;
constexpr std::size_t TAILLE_TEXTE = 120000;
constexpr int PASSES_MEMOIRE = 600;

struct Enregistrement {
  std::int32_t id;
  std::int32_t client;
  std::int32_t jour;
  std::int64_t montant;
};

std::uint64_t registres() {
  std::uint64_t x = 88172645463325252ULL;
  std::uint64_t somme = 0;
  for (std::uint64_t i = 0; i < TOURS_REGISTRES; i++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    somme += x >> 60;
  }
  return somme;
}

std::uint64_t memoire() {
  std::vector<Enregistrement> donnees(NB_ENREGISTREMENTS);
  for (std::size_t i = 0; i < NB_ENREGISTREMENTS; i++) {
    donnees[i] = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(i % 2000),
                  static_cast<std::int32_t>(i % 1000),
                  static_cast<std::int64_t>(i * 7919 % 100001) - 50000};
  }
  std::vector<char> texte(TAILLE_TEXTE + 1, 'x');
  texte[TAILLE_TEXTE] = '\0';
  std::uint64_t somme = 0;
  for (int passe = 0; passe < PASSES_MEMOIRE; passe++) {
    // A lookup's scan, then a report's length measured byte by byte.
    const std::int32_t cherche =
        static_cast<std::int32_t>(static_cast<std::size_t>(passe) * 7 % NB_ENREGISTREMENTS);
    somme = std::accumulate(
        donnees.begin(), donnees.end(), somme, [cherche](std::uint64_t s, const Enregistrement& e) {
          return e.client == cherche % 2000 ? s + static_cast<std::uint64_t>(e.montant) : s;
        });
    const char* p = texte.data();
    while (*p != '\0') {
      p++;
    }
    somme += static_cast<std::uint64_t>(p - texte.data());
    texte[static_cast<std::size_t>(passe) % TAILLE_TEXTE] = static_cast<char>('a' + passe % 26);
  }
  return somme;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "registres") == 0) {
    std::printf("%llu\n", static_cast<unsigned long long>(registres()));
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "memoire") == 0) {
    std::printf("%llu\n", static_cast<unsigned long long>(memoire()));
    return 0;
  }
  std::fprintf(stderr, "usage: temoin registres|memoire\n");
  return 2;
}
