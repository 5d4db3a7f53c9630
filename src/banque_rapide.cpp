// The same run as banque, with every hot spot replaced by an efficient
// algorithm: it writes the same report and prints the same summary, byte for
// byte, so the fingerprints prove that both compute the same results.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "analyses.h"
#include "execution.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"

namespace {

void ajouter_au_rapport(void* rapport, const char* ligne) {
  ajouter_ligne_rapide(static_cast<RapportRapide*>(rapport), ligne);
}

// The index and the working copies come from the heap; returns false when
// memory for them runs out.
bool analyser(Transaction* t, Resultats& r, std::int64_t* totaux_clients,
              std::int64_t* totaux_jours) {
  try {
    const IndexParId index = indexer_par_id(t, NB_TRANSACTIONS);
    std::uint64_t etat = GRAINE_REQUETES;
    for (std::int32_t q = 0; q < NB_TRANSACTIONS; q++) {
      const Transaction* trouvee = rechercher_par_id_rapide(index, prochain_identifiant(&etat));
      if (trouvee != nullptr) {
        r.somme_requetes += trouvee->montant;
      }
    }
    r.nb_clients = nb_clients_distincts_rapide(t, NB_TRANSACTIONS);
    total_par_client_rapide(t, NB_TRANSACTIONS, totaux_clients);
    total_par_jour_rapide(t, NB_TRANSACTIONS, totaux_jours);
    r.meilleure = meilleure_periode_rapide(totaux_jours, NB_JOURS, &r.debut, &r.fin);
    r.nb_paires = nb_paires_opposees_rapide(t, NB_TRANSACTIONS);
    for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
      r.categories[categorie(&t[i])]++;
    }
    trier_par_montant(t, NB_TRANSACTIONS);
    r.nb_facons = nb_facons_rendre_rapide(SOMME_A_RENDRE, NB_PIECES_RENDUES);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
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
  if (!analyser(t, r, totaux_clients, totaux_jours)) {
    signaler("analyses", "mémoire insuffisante");
    std::free(rapport.texte);
    std::free(t);
    return 1;
  }

  r.totaux_clients = totaux_clients;
  r.totaux_jours = totaux_jours;
  r.tries = t;
  mettre_en_page(r, ajouter_au_rapport, &rapport);

  const int statut = publier(r, rapport.texte);

  std::free(rapport.texte);
  std::free(t);
  return statut;
}
