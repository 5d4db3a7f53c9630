#ifndef BANQUE_OUTILS_NOMS_H_
#define BANQUE_OUTILS_NOMS_H_

// How the profiling tools print the names of functions and counts.

#include <cstdint>
#include <string>

// Returns `nom` without its parameter list, the qualifiers after it and any
// "(anonymous namespace)::" prefix; template arguments, scopes and operator
// names stay: "ns::f<int, long>(char, int) const" gives "ns::f<int, long>",
// "S::operator()(int)" gives "S::operator()".  O(length of nom).
std::string nom_court(const std::string& nom);

// Returns n in decimal with a space between groups of three digits.  O(1).
std::string avec_separateurs(std::int64_t n);

#endif  // BANQUE_OUTILS_NOMS_H_
