#ifndef BANQUE_OUTILS_GRAPHE_APPELS_H_
#define BANQUE_OUTILS_GRAPHE_APPELS_H_

// Reads the call graph that `gprof -b` prints and draws it as a Graphviz
// graph: one node per function with its share of time and its call count,
// one edge per caller and callee with the number of calls.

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

// Parses the "Call graph" part of gprof's brief output; other parts of the
// text are skipped.  Entries gprof could not attribute (<spontaneous>) give
// no edge.  Returns an empty graph when the text holds no call graph.
// O(length of the text).
GrapheAppels lire_graphe_gprof(std::istream& texte);

// Returns the function named `nom` (its name up to the parameter list), or
// null.  O(number of functions).
const Fonction* trouver(const GrapheAppels& graphe, const std::string& nom);

// Writes the graph in Graphviz's dot language.  Nodes are filled from pale
// yellow to red by their own share of time and drawn larger when they hold
// more of it; edges are labelled with their call counts.
void ecrire_dot(const GrapheAppels& graphe, std::ostream& sortie);

#endif  // BANQUE_OUTILS_GRAPHE_APPELS_H_
