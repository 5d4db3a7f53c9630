// The run: builds the data set, runs every analysis over it, writes the
// report to rapport.txt and prints the summary with the report's fingerprint.
// Built as banque, every analysis is the naive one and main calls each
// itself, so that a profile shows them; the steps of the optimisation
// walk-through and banque_rapide are this same run with some or all hot
// spots replaced by their fast twins, and its floor the run without any
// analysis (etapes.h).  Which version of each hot spot main calls is
// chosen in versions.h.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analyses.h"
#include "etapes.h"
#include "execution.h"
#include "horloge.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"
#include "versions.h"

namespace {

// The report's append that mettre_en_page calls back with each line: the
// twin, the learner's or the naive one.  Unused where the lines are written
// straight into the report.
[[maybe_unused]] void ajouter_au_rapport(void* rapport, const char* ligne) {
  auto* r = static_cast<RapportRapide*>(rapport);
  if constexpr (rapide::AJOUT) {
    ajouter_ligne_rapide(r, ligne);
  } else if constexpr (rapide::ESSAI) {
    essai::ajouter_ligne(r, ligne);
  } else {
    ajouter_ligne(r->texte, ligne);
  }
}

// A phase boundary: only the clocked program reads its clock there.  The
// run's phases are main's, in its order, each named as horloge.tsv writes
// it; a hot spot's is the phase src/points_chauds.tsv gives it.  A macro,
// not a function: inlined into thirteen places, a function's lines would
// each stand in thirteen places of the unoptimised banque_prof, and gprof's
// line-by-line profile cannot read a line that stands in two.
#if BANQUE_HORLOGE
#define FIN_DE_PHASE(phase) terminer_phase(#phase)
#else
#define FIN_DE_PHASE(phase) static_cast<void>(0)
#endif

// The fast twins' index and tables come from the heap: when memory runs out
// the run cannot go on.
[[noreturn, maybe_unused]] void memoire_epuisee() {
  signaler("analyses", "mémoire insuffisante");
  std::exit(1);
}

// Where each part of the run lies in the one block of the fast programs:
// the records, the totals, the report, and the queries' table in what is left.
constexpr std::size_t aligne(std::size_t n) {
  return (n + 63) / 64 * 64;
}
constexpr std::size_t PLACE_TRANSACTIONS = 0;
constexpr std::size_t PLACE_CLIENTS =
    aligne(PLACE_TRANSACTIONS + sizeof(Transaction) * NB_TRANSACTIONS);
constexpr std::size_t PLACE_JOURS = aligne(PLACE_CLIENTS + sizeof(std::int64_t) * NB_CLIENTS);
constexpr std::size_t PLACE_RAPPORT = aligne(PLACE_JOURS + sizeof(std::int64_t) * NB_JOURS);
constexpr std::size_t PLACE_INDEX = aligne(PLACE_RAPPORT + TAILLE_RAPPORT_MAX);
// The generated identifiers span NB_TRANSACTIONS values.
static_assert(PLACE_INDEX + sizeof(std::int64_t) * NB_TRANSACTIONS <= TAILLE_BLOC);
// The sort and then the pair count run before the report is written: they
// take the report's place and what follows it.
constexpr std::size_t NB_PLACES_DU_RAPPORT = (TAILLE_BLOC - PLACE_RAPPORT) / sizeof(std::int32_t);
static_assert(places_pour_trier(NB_TRANSACTIONS) <= NB_PLACES_DU_RAPPORT);

// Room that a twin may work in instead of taking its own: in the block,
// from `decalage` to its end, where the run puts nothing meanwhile; in the
// other programs, none.
struct Place {
  std::int32_t* debut;
  std::size_t nb;
};
[[maybe_unused]] Place place_dans_le_bloc(const Bloc& bloc, std::size_t decalage) {
  if constexpr (rapide::BLOC) {
    return {reinterpret_cast<std::int32_t*>(bloc.debut + decalage),
            (TAILLE_BLOC - decalage) / sizeof(std::int32_t)};
  } else {
    return {nullptr, 0};
  }
}

}  // namespace

int main() {
  if constexpr (rapide::ALLOUE) {
    std::set_new_handler(memoire_epuisee);
  }
  if constexpr (rapide::HORLOGE) {
    demarrer_horloge();
  }
  std::int64_t* totaux_clients = nullptr;
  std::int64_t* totaux_jours = nullptr;
  Transaction* t = nullptr;
  RapportRapide rapport{nullptr, 0};
  [[maybe_unused]] Bloc bloc{nullptr, false};
  if constexpr (rapide::BLOC) {
    // A huge page unless BANQUE_PAGES=petites; when BANQUE_PAGES is set at
    // all, the run says on standard error which pages the kernel gave, since
    // neither the summary nor the report may show it.
    const char* demande = std::getenv("BANQUE_PAGES");
    bloc = reserver_bloc(demande == nullptr || std::strcmp(demande, "petites") != 0);
    if (bloc.debut != nullptr && demande != nullptr) {
      signaler("pages", bloc.grande_page ? "une grande page de 2 Mio" : "pages de 4 Kio");
    }
    if (bloc.debut == nullptr) {
      signaler("transactions", "mémoire insuffisante");
      return 1;
    }
    t = reinterpret_cast<Transaction*>(bloc.debut + PLACE_TRANSACTIONS);
    generer_transactions_dans(t, NB_TRANSACTIONS);
    totaux_clients = reinterpret_cast<std::int64_t*>(bloc.debut + PLACE_CLIENTS);
    totaux_jours = reinterpret_cast<std::int64_t*>(bloc.debut + PLACE_JOURS);
    rapport.texte = bloc.debut + PLACE_RAPPORT;
  } else {
    static std::int64_t totaux_clients_statiques[NB_CLIENTS];
    static std::int64_t totaux_jours_statiques[NB_JOURS];
    totaux_clients = totaux_clients_statiques;
    totaux_jours = totaux_jours_statiques;
    t = generer_transactions(NB_TRANSACTIONS);
    if (t == nullptr) {
      signaler("transactions", "mémoire insuffisante");
      return 1;
    }
    rapport.texte = static_cast<char*>(std::malloc(TAILLE_RAPPORT));
    if (rapport.texte == nullptr) {
      signaler("rapport", "mémoire insuffisante");
      std::free(t);
      return 1;
    }
  }
  FIN_DE_PHASE(generation);

  Resultats r{};
  // The walk-through's floor skips every analysis and the sort: it formats
  // the same lines from zero results and the records in generation order.
  if constexpr (!rapide::PLANCHER) {
    std::uint64_t etat = GRAINE_REQUETES;
    if constexpr (rapide::RECHERCHE) {
      // The hashed index takes no room.
      [[maybe_unused]] const Place place = place_dans_le_bloc(bloc, PLACE_INDEX);
      r.somme_requetes = SOMME_DES_REQUETES_RAPIDE(t, &etat, place.debut, place.nb);
    } else {
      for (std::int32_t q = 0; q < NB_TRANSACTIONS; q++) {
        const std::int32_t id = prochain_identifiant(&etat);
        const Transaction* trouvee = version::rechercher_par_id(t, NB_TRANSACTIONS, id);
        if (trouvee != nullptr) {
          r.somme_requetes += trouvee->montant;
        }
      }
    }
    FIN_DE_PHASE(requetes);
    r.nb_clients = version::nb_clients_distincts(t, NB_TRANSACTIONS);
    FIN_DE_PHASE(clients_distincts);
    version::total_par_client(t, NB_TRANSACTIONS, totaux_clients);
    FIN_DE_PHASE(totaux_clients);
    version::total_par_jour(t, NB_TRANSACTIONS, totaux_jours);
    FIN_DE_PHASE(totaux_jours);
    r.meilleure = version::meilleure_periode(totaux_jours, NB_JOURS, &r.debut, &r.fin);
    FIN_DE_PHASE(periode);
    if constexpr (!rapide::COPIES) {
      r.nb_paires = version::nb_paires_opposees(t, NB_TRANSACTIONS);
    }
    FIN_DE_PHASE(paires);
    // Counted here by the naive run; the fast programs count them after the
    // sort (below).
    if constexpr (!rapide::COPIES) {
      for (std::int32_t i = 0; i < NB_TRANSACTIONS; i++) {
        r.categories[categorie(&t[i])]++;
      }
    }
    FIN_DE_PHASE(categories);
    if constexpr (rapide::TRI) {
      const Place place = place_dans_le_bloc(bloc, PLACE_RAPPORT);
      trier_par_montant_rapide(t, NB_TRANSACTIONS, place.debut, place.nb);
    } else {
      version::trier_par_montant(t, NB_TRANSACTIONS);
    }
    FIN_DE_PHASE(tri);
    if constexpr (rapide::COPIES) {
      const Place place = place_dans_le_bloc(bloc, PLACE_RAPPORT);
      r.nb_paires = nb_paires_opposees_triees(t, NB_TRANSACTIONS, place.debut, place.nb);
      compter_categories_triees(t, NB_TRANSACTIONS, r.categories);
    }
    r.nb_facons = version::nb_facons_rendre(SOMME_A_RENDRE, NB_PIECES_RENDUES);
    FIN_DE_PHASE(recursion);
  }

  rapport.texte[0] = '\0';
  r.totaux_clients = totaux_clients;
  r.totaux_jours = totaux_jours;
  r.tries = t;
  if constexpr (rapide::FORMAT) {
    rapport.longueur = static_cast<std::int32_t>(mettre_en_page_directe(r, rapport.texte));
  } else {
    mettre_en_page(r, ajouter_au_rapport, &rapport);
  }
  FIN_DE_PHASE(rapport);
  int statut = 0;
  if constexpr (rapide::ECRITURE) {
    statut = publier_d_un_coup(r, rapport.texte, static_cast<std::size_t>(rapport.longueur));
  } else {
    statut = publier(r, rapport.texte);
  }
  FIN_DE_PHASE(ecriture);

  if constexpr (rapide::BLOC) {
    liberer_bloc(bloc);
  } else {
    std::free(rapport.texte);
    std::free(t);
  }
  FIN_DE_PHASE(liberation);
  if constexpr (rapide::HORLOGE) {
    if (const int erreur = ecrire_horloge(); erreur != 0) {
      signaler(fichier_horloge(), std::strerror(erreur));
      statut = 1;
    }
  }
  return statut;
}
