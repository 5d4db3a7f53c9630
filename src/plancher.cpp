// The floor of the optimisation walk-through: what every step does besides
// the analyses and the sort.  It generates the data set, formats the
// report's 6017 lines (of zero totals and the records in generation order),
// writes the report and prints the summary with its fingerprint.  Its report
// is not banque's; its time is the least any version of the run can take.

#include <cstdint>
#include <cstdlib>

#include "execution.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"

namespace {

void ajouter_au_rapport(void* rapport, const char* ligne) {
  ajouter_ligne_rapide(static_cast<RapportRapide*>(rapport), ligne);
}

}  // namespace

int main() {
  static std::int64_t totaux_clients[NB_CLIENTS];
  static std::int64_t totaux_jours[NB_JOURS];

  Transaction* t = generer_transactions(NB_TRANSACTIONS);
  if (t == nullptr) {
    signaler("transactions", "mémoire insuffisante");
    return 1;
  }
  RapportRapide rapport{static_cast<char*>(std::malloc(TAILLE_RAPPORT)), 0};
  if (rapport.texte == nullptr) {
    signaler("rapport", "mémoire insuffisante");
    std::free(t);
    return 1;
  }
  rapport.texte[0] = '\0';

  Resultats r{};
  r.totaux_clients = totaux_clients;
  r.totaux_jours = totaux_jours;
  r.tries = t;
  mettre_en_page(r, ajouter_au_rapport, &rapport);

  const int statut = publier(r, rapport.texte);

  std::free(rapport.texte);
  std::free(t);
  return statut;
}
