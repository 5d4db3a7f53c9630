#ifndef BANQUE_OUTILS_GRAPHE_APPELS_H_
#define BANQUE_OUTILS_GRAPHE_APPELS_H_

// Reads the call graph that GNU gprof prints and draws it as a Graphviz
// graph: one node per function with its share of time and its call count,
// one edge per caller and callee with the number of calls.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "noms.h"

// What a node of the graph stands for.
enum class Sorte {
  entree,        // a function with its own entry in the call graph
  cycle_entier,  // "<cycle N as a whole>": the functions of a cycle taken together
  sans_entree,   // named as a caller or callee only: gprof printed no entry for it
};

struct Fonction {
  int index = 0;           // gprof's [index]
  std::string nom;         // as gprof prints it, with its parameter types, without "<cycle N>"
  double part_totale = 0;  // % of the sampled time in it and its callees
  double secondes_propres = 0;
  double secondes_enfants = 0;        // spent in its callees, on its behalf
  std::int64_t appels = 0;            // calls from other functions (from outside, for a cycle)
  std::int64_t appels_recursifs = 0;  // calls from itself (within, for a cycle)
  int cycle = 0;                      // the N of the cycle it belongs to or stands for; 0: none
  Sorte sorte = Sorte::entree;        // a node without entry has only its index and name
};

struct Appel {
  int appelant = 0;  // gprof indexes
  int appele = 0;
  std::int64_t nombre = 0;  // 0 for a call that `gprof -c` found in the code, never counted
  bool membre = false;      // not a call: from a whole cycle to one of its functions
};

struct GrapheAppels {
  double secondes_totales = 0;  // the sampled time gprof spreads over the graph; 0 for none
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

// Reads the call graph of a whole report of GNU gprof, brief (-b) or not,
// with or without its flat profile (-q), counted or static (-c), with or
// without the functions never used (-z), in GNU's own or the traditional
// layout (-T): the "Call graph" part, then the index that follows it.
//
// Every function with an entry gives a node, and so does every function that
// lines name as caller or callee without an entry of its own (a node of Sorte
// sans_entree, named as the line names it).  Edges come from the callee lines
// of each entry; a caller line adds the edge only when no callee line of its
// caller gave it, as for a caller without entry.  Entries gprof could not
// attribute (<spontaneous>) give no edge.  A whole cycle's node has an edge
// (membre) to each of its functions, and one from each function outside the
// cycle that calls into it, with the calls it makes to the cycle's functions.
//
// Refused, with the reason in `erreur` (a line number when there is one), in
// one line: a text that is not GNU gprof's report, naming what it is (UTF-16,
// gprof's data file gmon.out, or a call graph in BSD's layout, as the BSD,
// AIX and macOS gprof print it); a report with no call graph, or with a call
// graph of no entry; a line longer than GPROF_LIGNE_MAX; a function's entry
// that cannot be read, a number that does not fit, an entry twice; and, as
// cut short, a report that stops early: a line without its end, an entry left
// open, a call graph or an index that stops before its end.
// O(length of the text + (functions + edges) * log(functions + edges)).
LectureGprof lire_rapport_gprof(std::istream& texte);

// Returns the function named `nom` (its name up to the parameter list), or
// null.  O(number of functions).
const Fonction* trouver(const GrapheAppels& graphe, const std::string& nom);

// Writes the graph in Graphviz's dot language.  Nodes with an entry are
// filled from pale yellow to red by their own share of time and drawn larger
// when they hold more of it; a whole cycle's node is drawn dashed and a node
// without entry dotted, neither filled; edges are labelled with their call
// counts, a static call's edge dashed, a cycle's edge to its functions dotted.
// O(length of the names + edges).
void ecrire_dot(const GrapheAppels& graphe, std::ostream& sortie);

#endif  // BANQUE_OUTILS_GRAPHE_APPELS_H_
