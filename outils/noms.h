#ifndef BANQUE_OUTILS_NOMS_H_
#define BANQUE_OUTILS_NOMS_H_

// How the profiling tools print the names of functions and counts, and read
// their input's lines.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

// Returns `nom` without its parameter list, the qualifiers after it and any
// "(anonymous namespace)::" prefix; template arguments, scopes and operator
// names stay: "ns::f<int, long>(char, int) const" gives "ns::f<int, long>",
// "S::operator()(int)" gives "S::operator()".  O(length of nom).
std::string nom_court(const std::string& nom);

// Returns n in decimal with a space between groups of three digits.  O(1).
std::string avec_separateurs(std::int64_t n);

// Reads the next line of `texte` into *ligne, without its '\n' nor a '\r'
// before it.  A line longer than `longueur_max` bytes is read to its end but
// only its first longueur_max bytes are kept, and *trop_longue is set; memory
// stays bounded however long the line.  Returns false, with an empty line, at
// the end of the text.  O(length of the line).
bool lire_ligne(std::istream& texte, std::size_t longueur_max, std::string* ligne,
                bool* trop_longue);

#endif  // BANQUE_OUTILS_NOMS_H_
