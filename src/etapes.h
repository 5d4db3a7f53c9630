#ifndef BANQUE_ETAPES_H_
#define BANQUE_ETAPES_H_

// Which hot spots of the run this build replaces by their fast twins.  Every
// program of the optimisation walk-through is the one driver, banque.cpp,
// built with its own set: the build defines BANQUE_RAPIDE_<HOT SPOT>=1 for
// each hot spot replaced, from the lists of CMakeLists.txt.  banque
// and banque_prof replace none; banque_rapide replaces them all; the floor
// of the walk-through leaves the analyses out.

// Each hot spot's BANQUE_RAPIDE_<KEY> and rapide::<KEY>, from the table of
// hot spots src/points_chauds.tsv.
#include "points_chauds.h"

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
