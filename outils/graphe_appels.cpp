/*
 * Turns the text of a gprof call graph into a GrapheAppels and prints such a graph in the dot
 * language. A Lecteur serves for one report: lire takes the lines in order, skips to the graph,
 * then passes the lines to lire_graphe, which tells separators, main lines and caller or callee
 * lines apart. How a line is read depends on flags left by the lines before it. The first refusal
 * ends the reading, and a refused report gives an empty graph. ecrire_dot names nodes by gprof's
 * index, which ties the edges to them.
 */
#include "graphe_appels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>
#include <string_view>
#include <type_traits>

namespace {

// Whitespace-separated words of a line, as views into it.
std::vector<std::string_view> mots(std::string_view ligne) {
  std::vector<std::string_view> resultat;
  std::size_t i = 0;
  while (i < ligne.size()) {
    while (i < ligne.size() && std::isspace(static_cast<unsigned char>(ligne[i])) != 0) {
      i++;
    }
    const std::size_t debut = i;
    while (i < ligne.size() && std::isspace(static_cast<unsigned char>(ligne[i])) == 0) {
      i++;
    }
    if (i > debut) {
      resultat.push_back(ligne.substr(debut, i - debut));
    }
  }
  return resultat;
}

bool que_des_chiffres(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How a number of the report reads: not one, one, or one too large to hold.
enum class Nombre { absent, lu, trop_grand };

// The characters are checked first because from_chars would also take a minus sign or, for a
// double, "inf". The whole word must be used: "1.2.3" passes that check, but from_chars stops at
// the second dot and the result is absent, with 1.2 already stored in *valeur.
template <typename T>
Nombre lire_nombre(std::string_view s, T* valeur) {
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (std::is_floating_point_v<T> && c == '.');
      })) {
    return Nombre::absent;
  }
  const auto [fin, erreur] = std::from_chars(s.data(), s.data() + s.size(), *valeur);
  if (erreur == std::errc::result_out_of_range) {
    return Nombre::trop_grand;
  }
  return erreur == std::errc() && fin == s.data() + s.size() ? Nombre::lu : Nombre::absent;
}

// "[12]" gives 12.
Nombre lire_index(std::string_view s, int* index) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') {
    return Nombre::absent;
  }
  return lire_nombre(s.substr(1, s.size() - 2), index);
}

// The text of a line between two of its words, spaces inside kept.
std::string entre(std::string_view premier, std::string_view dernier) {
  // Both views must point into the same line, premier first, since the length is the distance
  // between their starts. Spaces before dernier are included.
  return std::string(premier.data(), static_cast<std::size_t>(dernier.data() - premier.data()));
}

std::string sans_espaces_finaux(std::string texte) {
  while (!texte.empty() && std::isspace(static_cast<unsigned char>(texte.back())) != 0) {
    texte.pop_back();
  }
  return texte;
}

class Lecteur {
 public:
  LectureGprof lire(std::istream& texte);

 private:
  void refuser(const std::string& raison) {
    if (erreur_.empty()) {
      erreur_ = raison;
    }
  }
  void refuser_ligne(const std::string& raison) {
    refuser("line " + std::to_string(numero_) + ": " + raison);
  }
  // Reads a line of the call graph.
  void lire_graphe(std::string_view ligne);
  // [4]  13.4  0.24  0.00  1+266723738  nb_facons_rendre(int, int) [4]
  void lire_principale(std::string_view ligne);
  //       0.56  0.00  1/1   nb_paires_opposees(...) [3]   (callee)
  //                   41    chaud(int) [2]                (recursive call)
  void lire_liee(std::string_view ligne);

  GrapheAppels graphe_;
  std::string erreur_;
  std::int64_t numero_ = 0;
  bool entree_ouverte_ = false;  // a main line read since the last dashes
  // True from the dashes to the main line: lines read meanwhile name callers, those after it
  // callees.
  bool avant_principale_ = true;
  std::set<int> nommes_;  // indexes named in caller and callee lines
  std::set<int> entrees_;
};

void Lecteur::lire_principale(std::string_view ligne) {
  const std::vector<std::string_view> m = mots(ligne);
  Fonction f;
  Nombre lus[4] = {};
  if (m.size() >= 5) {
    lus[0] = lire_index(m[0], &f.index);
    lus[1] = lire_nombre(m[1], &f.part_totale);
    lus[2] = lire_nombre(m[2], &f.secondes_propres);
    lus[3] = lire_nombre(m[3], &f.secondes_enfants);
  }
  int fin_index = 0;
  if (m.size() < 5 ||
      std::any_of(std::begin(lus), std::end(lus), [](Nombre n) { return n == Nombre::absent; }) ||
      lire_index(m.back(), &fin_index) == Nombre::absent) {
    refuser_ligne("a function's entry that cannot be read");
    return;
  }
  if (std::any_of(std::begin(lus), std::end(lus),
                  [](Nombre n) { return n == Nombre::trop_grand; })) {
    refuser_ligne("a number too large");
    return;
  }
  // The call count, "calls" or "calls+recursive calls", is absent for a
  // function no profiled code called.
  std::size_t nom = 4;
  const std::string_view appels = m[4];
  // A name can hold spaces, so the number of words alone does not tell whether m[4] is a count.
  // With seven or more it is tried as one: "1+266723738" gives 1 call and 266723738 recursive
  // ones, and the name starts at m[5]. In "operator+(A, B)" the part before the plus is no number,
  // so the name starts at m[4].
  if (m.size() >= 7 || (m.size() == 6 && que_des_chiffres(appels.substr(0, 1)))) {
    const std::size_t plus = appels.find('+');
    const Nombre n = lire_nombre(appels.substr(0, plus), &f.appels);
    const Nombre r = plus == std::string_view::npos
                         ? Nombre::lu
                         : lire_nombre(appels.substr(plus + 1), &f.appels_recursifs);
    if (n == Nombre::trop_grand || r == Nombre::trop_grand) {
      refuser_ligne("a call count too large");
      return;
    }
    if (n == Nombre::lu && r == Nombre::lu) {
      nom = 5;
    } else {
      // One half may have been stored before the other failed, as the 3 of "3+x".
      f.appels = 0;
      f.appels_recursifs = 0;
    }
  }
  f.nom = sans_espaces_finaux(entre(m[nom], m.back()));
  if (!entrees_.insert(f.index).second) {
    refuser_ligne("a second entry for function [" + std::to_string(f.index) + "]");
    return;
  }
  graphe_.fonctions.push_back(f);
  entree_ouverte_ = true;
  avant_principale_ = false;
}

void Lecteur::lire_liee(std::string_view ligne) {
  const std::vector<std::string_view> m = mots(ligne);
  int appele = 0;
  if (m.size() < 2 || lire_index(m.back(), &appele) != Nombre::lu) {
    return;  // <spontaneous>, or a line of another form
  }
  nommes_.insert(appele);
  if (avant_principale_) {
    return;
  }
  std::int64_t nombre = 0;
  Nombre n = Nombre::absent;
  // In "0.56 0.00 1/1 f(int) [3]" the count is the 1 before the slash, and the two times only
  // confirm the form of the line. Without a slash in the third word the count comes first: "41
  // chaud(int) [2]" in the entry of [2] gives an edge from 2 to itself with 41 calls.
  if (m.size() >= 4 && m[2].find('/') != std::string_view::npos) {
    double secondes = 0;
    if (lire_nombre(m[0], &secondes) == Nombre::absent ||
        lire_nombre(m[1], &secondes) == Nombre::absent) {
      return;
    }
    n = lire_nombre(m[2].substr(0, m[2].find('/')), &nombre);
  } else if (m.size() >= 3) {
    n = lire_nombre(m[0], &nombre);
  }
  if (n == Nombre::trop_grand) {
    refuser_ligne("a call count too large");
  } else if (n == Nombre::lu) {
    // The last function is the one whose entry is being read. It exists, as avant_principale_
    // turns false only after a push into fonctions.
    graphe_.appels.push_back({graphe_.fonctions.back().index, appele, nombre});
  }
}

void Lecteur::lire_graphe(std::string_view ligne) {
  // Five leading dashes close an entry. The lines that follow are taken as callers until the next
  // main line, known by a bracket in the first column.
  if (ligne.rfind("-----", 0) == 0) {
    entree_ouverte_ = false;
    avant_principale_ = true;
  } else if (ligne.rfind('[', 0) == 0) {
    lire_principale(ligne);
  } else if (!ligne.empty()) {
    lire_liee(ligne);
  }
}

LectureGprof Lecteur::lire(std::istream& texte) {
  bool profil_plat = false;
  bool dans_le_graphe = false;
  std::string ligne;
  bool trop_longue = false;
  while (erreur_.empty() && lire_ligne(texte, GPROF_LIGNE_MAX, &ligne, &trop_longue)) {
    numero_++;
    // Comes first, as the text kept of such a line is incomplete. The next test relies on
    // lire_ligne setting eofbit only when the text ends before a '\n'.
    if (trop_longue) {
      refuser_ligne("longer than " + std::to_string(GPROF_LIGNE_MAX) + " bytes");
    } else if (dans_le_graphe && texte.eof()) {
      // gprof ends every line: one without its end was cut there.
      refuser_ligne("the report is cut short");
    } else if (!dans_le_graphe) {
      profil_plat = profil_plat || ligne.rfind("Flat profile:", 0) == 0;
      if (ligne.rfind("granularity:", 0) == 0) {
        // Takes what stands between the last " of " and the last " seconds": "for 0.45% of 2.22
        // seconds" gives 2.22. Until such a number is read, no line is taken as part of the graph.
        const std::size_t de = ligne.rfind(" of ");
        const std::size_t secondes = ligne.rfind(" seconds");
        if (de != std::string::npos && secondes != std::string::npos && de < secondes &&
            lire_nombre(std::string_view(ligne).substr(de + 4, secondes - de - 4),
                        &graphe_.secondes_totales) == Nombre::lu) {
          dans_le_graphe = true;
        }
      }
    } else if (ligne.rfind("Index by function name", 0) == 0 || ligne.rfind('\f', 0) == 0) {
      break;
    } else {
      lire_graphe(ligne);
    }
  }
  if (!profil_plat) {
    refuser("no flat profile");
  } else if (!dans_le_graphe || (erreur_.empty() && graphe_.fonctions.empty())) {
    refuser("no call graph");
  } else if (entree_ouverte_) {
    refuser("the call graph stops in the entry of function [" +
            std::to_string(graphe_.fonctions.back().index) + "]: the report is cut short");
  }
  // A report cut exactly between two entries leaves none open, but can still name functions whose
  // main line was lost. nommes_ is sorted, so the lowest missing index is reported.
  for (const int index : nommes_) {
    if (entrees_.count(index) == 0) {
      refuser("the call graph has no entry for function [" + std::to_string(index) +
              "]: the report is cut short");
    }
  }
  if (!erreur_.empty()) {
    return {GrapheAppels{}, erreur_};
  }
  return {graphe_, ""};
}

// Red stays at ff while green and blue fall as the share grows: 0 gives #fff0b4, 0.5 gives #ff785a
// and 1 gives #ff0000. The clamp keeps each component to two hex digits, so the seven characters
// and the final null fill texte exactly.
std::string couleur(double part) {
  // From pale yellow (no time) to red (all of it).
  const double t = std::clamp(part, 0.0, 1.0);
  const int vert = static_cast<int>(240.0 * (1.0 - t));
  const int bleu = static_cast<int>(180.0 * (1.0 - t));
  char texte[8];
  std::snprintf(texte, sizeof texte, "#ff%02x%02x", vert, bleu);
  return texte;
}

}  // namespace

LectureGprof lire_rapport_gprof(std::istream& texte) {
  return Lecteur().lire(texte);
}

// Overloads share a short name, and the first in report order is returned. The pointer leads into
// graphe.fonctions, so it lasts only while that vector is neither changed nor destroyed.
const Fonction* trouver(const GrapheAppels& graphe, const std::string& nom) {
  const auto f = std::find_if(graphe.fonctions.begin(), graphe.fonctions.end(),
                              [&nom](const Fonction& g) { return nom_court(g.nom) == nom; });
  return f == graphe.fonctions.end() ? nullptr : &*f;
}

void ecrire_dot(const GrapheAppels& graphe, std::ostream& sortie) {
  sortie
      << "digraph profil {\n"
         "  graph [rankdir=LR, fontname=\"Helvetica\", labelloc=t, fontsize=13,\n"
         "         label=\"Shares of gprof's samples in the program's own functions: "
         "100% leaves out the time in gprof's own hook (mcount) and in the shared C library\"];\n"
         "  node [shape=box, style=\"filled,rounded\", fontname=\"Helvetica\"];\n"
         "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  double part_max = 0;
  for (const Fonction& f : graphe.fonctions) {
    part_max = std::max(part_max, f.secondes_propres);
  }
  for (const Fonction& f : graphe.fonctions) {
    // The self share on the same scale as gprof's total share, so that it can
    // never exceed it: gprof's "% time" and the granularity line's seconds
    // need not divide by the same total.
    const double propre_et_enfants = f.secondes_propres + f.secondes_enfants;
    // With 50% in total, 0.3 s of its own and 0.1 s in callees, this gives 0.5 * 0.3 / 0.4 =
    // 0.375, printed as 37.5% self. A function with no time at all gets 0 instead of a division by
    // zero.
    const double part_propre = propre_et_enfants > 0
                                   ? f.part_totale / 100.0 * f.secondes_propres / propre_et_enfants
                                   : 0.0;
    // Colour and size are relative to the hottest function, so it stands out.
    const double chaleur = part_max > 0 ? f.secondes_propres / part_max : 0.0;
    char parts[96];
    std::snprintf(parts, sizeof parts, "%.1f%% total, %.1f%% self", f.part_totale,
                  100.0 * part_propre);
    std::string appels;
    if (f.appels == 0 && f.appels_recursifs == 0) {
      appels = "not called by profiled code";
    } else {
      appels = avec_separateurs(f.appels) + (f.appels == 1 ? " call" : " calls");
      if (f.appels_recursifs > 0) {
        appels += " + " + avec_separateurs(f.appels_recursifs) + " recursive";
      }
    }
    char taille[32];
    std::snprintf(taille, sizeof taille, "%.1f", 10.0 + 12.0 * chaleur);
    sortie << "  f" << f.index << " [label=\"" << nom_court(f.nom) << "\\n"
           << parts << "\\n"
           << appels << "\", fillcolor=\"" << couleur(chaleur) << "\", fontsize=" << taille
           << "];\n";
  }
  // When the graph comes from lire_rapport_gprof, both ends of an edge were declared as nodes
  // above, since an index without an entry is refused there.
  for (const Appel& a : graphe.appels) {
    sortie << "  f" << a.appelant << " -> f" << a.appele << " [label=\""
           << avec_separateurs(a.nombre) << "\"];\n";
  }
  sortie << "}\n";
}
