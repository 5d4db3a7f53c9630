// The run: builds the data set, runs every naive analysis over it, writes the
// report to rapport.txt and prints the summary with the report's fingerprint.

#include <cstdint>
#include <cstdlib>

#include "analyses.h"
#include "execution.h"
#include "rapport.h"
#include "transactions.h"

namespace {

void ajouter_au_rapport(void* rapport, const char* ligne) {
  ajouter_ligne(static_cast<char*>(rapport), ligne);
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
  char* rapport = static_cast<char*>(std::malloc(TAILLE_RAPPORT));
  if (rapport == nullptr) {
    signaler("rapport", "mémoire insuffisante");
    std::free(t);
    return 1;
  }
  rapport[0] = '\0';

  Resultats r{};
  std::uint64_t etat = GRAINE_REQUETES;
  for (std::int32_t q = 0; q < NB_TRANSACTIONS; q++) {
    const Transaction* trouvee = rechercher_par_id(t, NB_TRANSACTIONS, prochain_identifiant(&etat));
    if (trouvee != nullptr) {
      r.somme_requetes += trouvee->montant;
    }
  }

  r.nb_clients = nb_clients_distincts(t, NB_TRANSACTIONS);
  total_par_client(t, NB_TRANSACTIONS, totaux_clients);
  total_par_jour(t, NB_TRANSACTIONS, totaux_jours);
  r.meilleure = meilleure_periode(totaux_jours, NB_JOURS, &r.debut, &r.fin);
  r.nb_paires = nb_paires_opposees(t, NB_TRANSACTIONS);
  for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
    r.categories[categorie(&t[i])]++;
  }
  trier_par_montant(t, NB_TRANSACTIONS);
  r.nb_facons = nb_facons_rendre(SOMME_A_RENDRE, NB_PIECES_RENDUES);

  r.totaux_clients = totaux_clients;
  r.totaux_jours = totaux_jours;
  r.tries = t;
  mettre_en_page(r, ajouter_au_rapport, rapport);

  const int statut = publier(r, rapport);

  std::free(rapport);
  std::free(t);
  return statut;
}
