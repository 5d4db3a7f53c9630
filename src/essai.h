#ifndef BANQUE_ESSAI_H_
#define BANQUE_ESSAI_H_

// The learner's versions of the hot spots: what banque_essai runs in place of
// each naive analysis.  The program declares them here and exercices/ defines
// them, one file each; as given, each calls the naive function, so
// banque_essai prints what banque prints, no faster.  Rewrite one, then check
// it: `cmake --build build --target essai` (docs/tutorial.md).
//
// Each must return exactly what the naive function of the same name returns
// (analyses.h, rapport.h), for every input that function's contract allows,
// and may cost whatever you can make it cost.  Unlike the naive ones, they may
// allocate.

#include <cstdint>

#include "analyses.h"
#include "rapide.h"
#include "rapport.h"
#include "transactions.h"

namespace essai {

const Transaction* rechercher_par_id(const Transaction* t, std::int32_t n, std::int32_t id);
void trier_par_montant(Transaction* t, std::int32_t n);
std::int32_t nb_clients_distincts(const Transaction* t, std::int32_t n);
void total_par_client(const Transaction* t, std::int32_t n, std::int64_t* totaux);
void total_par_jour(const Transaction* t, std::int32_t n, std::int64_t* totaux);
std::int64_t meilleure_periode(const std::int64_t* totaux, std::int32_t nb_jours,
                               std::int32_t* debut, std::int32_t* fin);
std::int64_t nb_paires_opposees(const Transaction* t, std::int32_t n);
std::int64_t nb_facons_rendre(std::int32_t somme, std::int32_t nb_pieces);

// Appends `ligne` to rapport->texte as ajouter_ligne does.  The run starts
// with an empty text and rapport->longueur at 0 and reads longueur nowhere
// else: it is yours to keep up to date, or not.
// REQUIRES: rapport->texte has room for its text, ligne and one NUL.
void ajouter_ligne(RapportRapide* rapport, const char* ligne);

}  // namespace essai

#endif  // BANQUE_ESSAI_H_
