/*
 * Shortens function names for display, groups the digits of counts and reads lines of bounded
 * length, three independent jobs that share no state.
 */
#include "noms.h"

#include <cstddef>
#include <cstdio>

namespace {

bool finit_par(const std::string& texte, const std::string& fin) {
  return texte.size() >= fin.size() &&
         texte.compare(texte.size() - fin.size(), fin.size(), fin) == 0;
}

// Removes what follows a parameter list and is not part of the name.
std::string sans_qualificatifs(std::string nom) {
  if (const std::size_t clone = nom.find(" [clone "); clone != std::string::npos) {
    nom.erase(clone);
  }
  // Qualifiers can be stacked: for "f() const &" the first pass removes only " &", and a second
  // one is needed for " const".
  for (bool encore = true; encore;) {
    encore = false;
    for (const char* qualificatif : {" const", " volatile", " &&", " &"}) {
      if (finit_par(nom, qualificatif)) {
        nom.erase(nom.size() - std::string(qualificatif).size());
        encore = true;
      }
    }
  }
  return nom;
}

}  // namespace

std::string nom_court(const std::string& nom) {
  std::string court = sans_qualificatifs(nom);
  if (!court.empty() && court.back() == ')') {
    // The parameter list is the parenthesised group that ends the name.
    int profondeur = 0;
    std::size_t ouvrante = court.size();
    // Walks back from the final parenthesis to its match, so nested groups are passed over:
    // "f(void (*)(int))" is cut to "f".
    for (std::size_t i = court.size(); i-- > 0;) {
      profondeur += court[i] == ')' ? 1 : court[i] == '(' ? -1 : 0;
      if (profondeur == 0) {
        ouvrante = i;
        break;
      }
    }
    // "operator()" alone has no parameter list to drop.
    if (ouvrante < court.size() && !finit_par(court.substr(0, ouvrante), "operator")) {
      court.erase(ouvrante);
    }
  }
  const std::string anonyme = "(anonymous namespace)::";
  for (std::size_t p; (p = court.find(anonyme)) != std::string::npos;) {
    court.erase(p, anonyme.size());
  }
  return court;
}

std::string avec_separateurs(std::int64_t n) {
  const std::string chiffres = std::to_string(n);
  std::string texte;
  for (std::size_t i = 0; i < chiffres.size(); i++) {
    // Counts the digits still to come: 1234567 gives "1 234 567". The test for the minus sign
    // keeps -123456 from becoming "- 123 456".
    if (i > 0 && chiffres[i - 1] != '-' && (chiffres.size() - i) % 3 == 0) {
      texte += ' ';
    }
    texte += chiffres[i];
  }
  return texte;
}

bool lire_ligne(std::istream& texte, std::size_t longueur_max, std::string* ligne,
                bool* trop_longue) {
  ligne->clear();
  *trop_longue = false;
  std::streambuf* tampon = texte.rdbuf();
  if (!texte.good() || tampon == nullptr) {
    return false;
  }
  bool lu = false;
  for (;;) {
    const int c = tampon->sbumpc();
    if (c == EOF) {
      // Later calls then stop at good(), and the caller can tell a last line without its '\n' from
      // a finished one.
      texte.setstate(std::ios::eofbit);
      break;
    }
    // Set for an empty line too, so that only the end of the text returns false.
    lu = true;
    if (c == '\n') {
      break;
    }
    if (ligne->size() < longueur_max) {
      ligne->push_back(static_cast<char>(c));
    } else {
      *trop_longue = true;
    }
  }
  if (!ligne->empty() && ligne->back() == '\r') {
    ligne->pop_back();
  }
  return lu;
}
