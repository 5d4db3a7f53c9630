#include "horloge.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* NOMS[NB_PHASES] = {"generation",     "requetes",     "clients_distincts",
                                         "totaux_clients", "totaux_jours", "periode",
                                         "paires",         "categories",   "tri",
                                         "recursion",      "rapport",      "ecriture",
                                         "liberation"};

// Reads enough times that the syscall's cost shows above the clock's
// resolution, and few enough to stay far below one phase.
constexpr int NB_LECTURES_ETALON = 1000;

std::int64_t maintenant() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t derniere_marque = 0;
std::int64_t durees[NB_PHASES] = {};

}  // namespace

const char* nom_de_phase(Phase p) {
  return NOMS[static_cast<std::int32_t>(p)];
}

void demarrer_horloge() {
  derniere_marque = maintenant();
}

void terminer_phase(Phase p) {
  const std::int64_t t = maintenant();
  durees[static_cast<std::int32_t>(p)] = t - derniere_marque;
  derniere_marque = t;
}

int ecrire_horloge() {
  const std::int64_t debut = maintenant();
  for (int i = 0; i < NB_LECTURES_ETALON; i++) {
    maintenant();
  }
  const std::int64_t lecture = (maintenant() - debut) / (NB_LECTURES_ETALON + 1);
  std::FILE* f = std::fopen(FICHIER_HORLOGE, "w");
  if (f == nullptr) {
    return errno;
  }
  int statut = std::fprintf(f, "sorte\tphase\tns\n") < 0 ? errno : 0;
  for (std::int32_t p = 0; p < NB_PHASES && statut == 0; p++) {
    if (std::fprintf(f, "phase\t%s\t%ld\n", NOMS[p], static_cast<long>(durees[p])) < 0) {
      statut = errno;
    }
  }
  if (statut == 0 && std::fprintf(f, "lecture\t-\t%ld\n", static_cast<long>(lecture)) < 0) {
    statut = errno;
  }
  if (std::fclose(f) != 0 && statut == 0) {
    statut = errno;
  }
  return statut;
}
