#ifndef BANQUE_ETAPES_H_
#define BANQUE_ETAPES_H_

// Which hot spots of the run this build replaces by their fast twins.  Every
// program of the optimisation walk-through is the one driver, banque.cpp,
// built with its own set: the build defines BANQUE_RAPIDE_<HOT SPOT>=1 for
// each hot spot replaced, from the list of steps in CMakeLists.txt.  banque
// and banque_prof replace none; banque_rapide replaces them all; the floor
// of the walk-through leaves the analyses out.

#ifndef BANQUE_RAPIDE_RECURSION
#define BANQUE_RAPIDE_RECURSION 0
#endif
#ifndef BANQUE_RAPIDE_RECHERCHE
#define BANQUE_RAPIDE_RECHERCHE 0
#endif
#ifndef BANQUE_RAPIDE_PAIRES
#define BANQUE_RAPIDE_PAIRES 0
#endif
#ifndef BANQUE_RAPIDE_AJOUT
#define BANQUE_RAPIDE_AJOUT 0
#endif
#ifndef BANQUE_RAPIDE_PERIODE
#define BANQUE_RAPIDE_PERIODE 0
#endif
#ifndef BANQUE_RAPIDE_TOTAUX_CLIENTS
#define BANQUE_RAPIDE_TOTAUX_CLIENTS 0
#endif
#ifndef BANQUE_RAPIDE_CLIENTS_DISTINCTS
#define BANQUE_RAPIDE_CLIENTS_DISTINCTS 0
#endif
#ifndef BANQUE_RAPIDE_TOTAUX_JOURS
#define BANQUE_RAPIDE_TOTAUX_JOURS 0
#endif
#ifndef BANQUE_RAPIDE_TRI
#define BANQUE_RAPIDE_TRI 0
#endif
#ifndef BANQUE_RAPIDE_PLANCHER
#define BANQUE_RAPIDE_PLANCHER 0
#endif
#ifndef BANQUE_RAPIDE_INDEX
#define BANQUE_RAPIDE_INDEX 0
#endif
#ifndef BANQUE_RAPIDE_COPIES
#define BANQUE_RAPIDE_COPIES 0
#endif
#ifndef BANQUE_ESSAI
#define BANQUE_ESSAI 0
#endif
#ifndef BANQUE_RAPIDE_FORMAT
#define BANQUE_RAPIDE_FORMAT 0
#endif
#ifndef BANQUE_RAPIDE_ECRITURE
#define BANQUE_RAPIDE_ECRITURE 0
#endif
#ifndef BANQUE_RAPIDE_BLOC
#define BANQUE_RAPIDE_BLOC 0
#endif
#ifndef BANQUE_HORLOGE
#define BANQUE_HORLOGE 0
#endif

namespace rapide {

constexpr bool RECURSION = BANQUE_RAPIDE_RECURSION;            // nb_facons_rendre
constexpr bool RECHERCHE = BANQUE_RAPIDE_RECHERCHE;            // rechercher_par_id
constexpr bool PAIRES = BANQUE_RAPIDE_PAIRES;                  // nb_paires_opposees
constexpr bool AJOUT = BANQUE_RAPIDE_AJOUT;                    // ajouter_ligne and its longueur
constexpr bool PERIODE = BANQUE_RAPIDE_PERIODE;                // meilleure_periode
constexpr bool TOTAUX_CLIENTS = BANQUE_RAPIDE_TOTAUX_CLIENTS;  // total_par_client
constexpr bool CLIENTS_DISTINCTS = BANQUE_RAPIDE_CLIENTS_DISTINCTS;  // nb_clients_distincts
constexpr bool TOTAUX_JOURS = BANQUE_RAPIDE_TOTAUX_JOURS;            // total_par_jour
constexpr bool TRI = BANQUE_RAPIDE_TRI;                              // trier_par_montant
// The distinct-count and pair twins without their sorted copies: clients
// marked in a table, pairs counted from the sorted records, and the
// categories by amount range of the sorted records; only with both twins in
// place.
constexpr bool COPIES = BANQUE_RAPIDE_COPIES;
static_assert(!COPIES || (CLIENTS_DISTINCTS && PAIRES));
// The queries read each identifier's amount from a table addressed by the
// identifier: no hashing, no position to follow.
constexpr bool INDEX = BANQUE_RAPIDE_INDEX;
static_assert(!INDEX || RECHERCHE);

// The walk-through's floor: no analysis and no sort at all, only the data
// set, the report's lines, the file and the summary.
constexpr bool PLANCHER = BANQUE_RAPIDE_PLANCHER;

// The report's lines written by hand straight into the report, instead of
// snprintf into a line buffer that is then appended.
constexpr bool FORMAT = BANQUE_RAPIDE_FORMAT;
// The report written with write(2) at its known length, instead of stdio.
constexpr bool ECRITURE = BANQUE_RAPIDE_ECRITURE;
static_assert(!ECRITURE || AJOUT || FORMAT);
// The data set, its index, the tables and the report in one block that the
// kernel can back with one huge page, instead of one allocation each.
constexpr bool BLOC = BANQUE_RAPIDE_BLOC;

// The C++ runtime linked into the program rather than loaded at start-up
// (BANQUE_RAPIDE_DEMARRAGE), and the whole program linked statically
// (BANQUE_RAPIDE_STATIQUE), are matters for the linker only.

// banque_essai: every hot spot without a fast twin in this build runs the
// learner's version from exercices/ instead of the naive one.
constexpr bool ESSAI = BANQUE_ESSAI;

// banque_horloge: the run reads the thread's CPU clock between its phases
// and leaves their times in horloge.tsv (horloge.h).
constexpr bool HORLOGE = BANQUE_HORLOGE;

// Whether any twin of this build takes memory from the heap.
constexpr bool ALLOUE = RECURSION || RECHERCHE || PAIRES || CLIENTS_DISTINCTS || ESSAI;

}  // namespace rapide

#endif  // BANQUE_ETAPES_H_
