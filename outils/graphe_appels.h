#ifndef BANQUE_OUTILS_GRAPHE_APPELS_H_
#define BANQUE_OUTILS_GRAPHE_APPELS_H_

// Reads the call graph that `gprof -b` prints and draws it as a Graphviz
// graph: one node per function with its share of time and its call count,
// one edge per caller and callee with the number of calls.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "noms.h"

struct Fonction {
  int index = 0;           // gprof's [index]
  std::string nom;         // as gprof prints it, with its parameter types
  double part_totale = 0;  // % of the sampled time in it and its callees
  double secondes_propres = 0;
  double secondes_enfants = 0;        // spent in its callees, on its behalf
  std::int64_t appels = 0;            // calls from other functions
  std::int64_t appels_recursifs = 0;  // calls from itself
};

struct Appel {
  int appelant = 0;  // gprof indexes
  int appele = 0;
  std::int64_t nombre = 0;
};

struct GrapheAppels {
  double secondes_totales = 0;  // the sampled time gprof spreads over the graph
  std::vector<Fonction> fonctions;
  std::vector<Appel> appels;
};

// Lines of a report longer than this are refused rather than read: gprof
// prints a function's name whole, and even long template names stay far
// below it.
constexpr std::size_t GPROF_LIGNE_MAX = std::size_t{1} << 20;

// A gprof report as read: its call graph, or what is wrong with the text.
struct LectureGprof {
  GrapheAppels graphe;  // empty when erreur is set
  std::string erreur;   // empty when the report was read whole
};

// Reads the call graph of a whole report of `gprof -b`: a flat profile, then
// the "Call graph" part up to the index that may follow it.  Entries gprof
// could not attribute (<spontaneous>) give no edge; caller lines give none
// either, as the callee lines of their callers hold the same calls.  The
// report is refused, with the reason in `erreur` (a line number when there
// is one), when it has no flat profile or no call graph, when a line is
// longer than GPROF_LIGNE_MAX, when a function's entry cannot be read, a
// number does not fit, or when the call graph stops early: a line without
// its end, an entry left open, or a function named as caller or callee with
// no entry of its own.
// O(length of the text + functions * log(functions)).
LectureGprof lire_rapport_gprof(std::istream& texte);

// Returns the function named `nom` (its name up to the parameter list), or
// null.  O(number of functions).
const Fonction* trouver(const GrapheAppels& graphe, const std::string& nom);

// Writes the graph in Graphviz's dot language.  Nodes are filled from pale
// yellow to red by their own share of time and drawn larger when they hold
// more of it; edges are labelled with their call counts.
void ecrire_dot(const GrapheAppels& graphe, std::ostream& sortie);

#endif  // BANQUE_OUTILS_GRAPHE_APPELS_H_
