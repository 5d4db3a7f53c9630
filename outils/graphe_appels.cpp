#include "graphe_appels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>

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

// "[12]", or "(12)" as gprof writes the index of a function whose entry it
// leaves out, gives 12.
Nombre lire_reference(std::string_view s, int* index) {
  if (s.size() >= 3 && s.front() == '(' && s.back() == ')') {
    return lire_nombre(s.substr(1, s.size() - 2), index);
  }
  return lire_index(s, index);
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

// "<cycle 3>" gives 3.
bool lire_cycle(std::string_view s, int* cycle) {
  const std::string_view debut = "<cycle ";
  return s.size() > debut.size() + 1 && s.substr(0, debut.size()) == debut && s.back() == '>' &&
         lire_nombre(s.substr(debut.size(), s.size() - debut.size() - 1), cycle) == Nombre::lu;
}

// Splits " <cycle N>" off a member's name; "<cycle N as a whole>" names the
// cycle itself.
void separer_cycle(Fonction* f) {
  const std::string_view entier = " as a whole>";
  const std::string_view nom = f->nom;
  if (nom.size() > entier.size() && nom.substr(nom.size() - entier.size()) == entier &&
      lire_cycle(std::string(nom.substr(0, nom.size() - entier.size())) + ">", &f->cycle)) {
    f->sorte = Sorte::cycle_entier;
    return;
  }
  const std::size_t espace = nom.rfind(" <cycle ");
  if (espace != std::string_view::npos && lire_cycle(nom.substr(espace + 1), &f->cycle)) {
    f->nom.erase(espace);
  }
}

bool commence_par(std::string_view ligne, std::string_view debut) {
  return ligne.substr(0, debut.size()) == debut;
}

// Where the reader stands in the report.
enum class Partie {
  avant,    // the flat profile, explanations: before the call graph
  en_tete,  // after the granularity line, up to the columns' heading
  table,    // the call graph's entries
  apres,    // after them, up to the index
  index,    // the index by function name
};

// A caller line, kept until its entry's function line names the callee.
struct Parent {
  int index = 0;
  std::int64_t nombre = 0;
};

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
  // Refuses a line that shows the text is not a report of GNU gprof.
  void reconnaitre_format(std::string_view ligne);
  // Refuses the heading of a call graph in BSD's layout; says whether it was one.
  bool refuser_bsd(std::string_view ligne);
  void lire_en_tete(std::string_view ligne);
  void lire_table(std::string_view ligne);
  // [4]  13.4  0.24  0.00  1+266723738  nb_facons_rendre(int, int) [4]
  void lire_principale(std::string_view ligne);
  //       0.56  0.00  1/1   nb_paires_opposees(...) [3]   (caller or callee)
  //                   41    chaud(int) [2]                (recursive call)
  //       0.00  0.23  1260  ping <cycle 1> [4]            (a cycle's function)
  //       0.00  0.00  0/0   mcount (165)                  (no entry printed)
  void lire_liee(std::string_view ligne);
  void lire_ligne_index(std::string_view ligne);
  // The nodes without entry, the callers' edges and the cycles' edges.
  void completer();

  GrapheAppels graphe_;
  std::string erreur_;
  std::int64_t numero_ = 0;
  Partie partie_ = Partie::avant;
  bool profil_plat_ = false;
  bool traditionnel_ = false;    // -T: blank lines between entries, the table ends at a page break
  bool entree_ouverte_ = false;  // a function line read since the last dashes
  bool avant_principale_ = true;
  std::vector<Parent> parents_;        // of the entry being read
  std::vector<Appel> des_appelants_;   // edges read from caller lines
  std::map<int, std::string> nommes_;  // indexes named in caller and callee lines
  std::set<int> entrees_;
  std::int64_t lignes_index_ = 0;
};

void Lecteur::reconnaitre_format(std::string_view ligne) {
  const bool bom16 = commence_par(ligne, "\xFF\xFE") || commence_par(ligne, "\xFE\xFF");
  const auto nuls = static_cast<std::size_t>(std::count(ligne.begin(), ligne.end(), '\0'));
  if (numero_ == 1 && commence_par(ligne, "gmon") && nuls > 0) {
    refuser("not a report but gprof's data file (gmon.out): give gprof's report of it");
  } else if (bom16 || (nuls > 0 && 3 * nuls + 2 >= ligne.size())) {
    refuser(
        "not a report of GNU gprof but UTF-16 text: convert it first (iconv -f UTF-16 -t UTF-8)");
  } else if (nuls > 0) {
    refuser_ligne("not a report of GNU gprof: binary data");
  }
}

bool Lecteur::refuser_bsd(std::string_view ligne) {
  const std::vector<std::string_view> m = mots(ligne);
  // BSD spells it so; GNU's traditional layout (-T) spells it "descendants".
  if (m.empty() || m[0] != "index" || std::find(m.begin(), m.end(), "descendents") == m.end()) {
    return false;
  }
  refuser_ligne(
      "not a report of GNU gprof: a call graph in BSD's layout (\"descendents\", "
      "\"called+self\"), as the gprof of BSD, AIX and macOS prints it");
  return true;
}

void Lecteur::lire_en_tete(std::string_view ligne) {
  const std::vector<std::string_view> m = mots(ligne);
  if (m.size() >= 2 && m[0] == "%" && m[1] == "cumulative") {
    // The traditional layout (-T) heads its flat profile with a granularity
    // line too.
    partie_ = Partie::avant;
    return;
  }
  if (!commence_par(ligne, "index")) {
    return;  // blank, or BSD's "called/total parents" above its heading
  }
  const std::vector<std::string_view> gnu = {"index",    "%",      "time", "self",
                                             "children", "called", "name"};
  const std::vector<std::string_view> tradition = {"index",       "%time", "self", "descendants",
                                                   "called+self", "name",  "index"};
  if (m == gnu) {
    partie_ = Partie::table;
  } else if (m == tradition) {
    partie_ = Partie::table;
    traditionnel_ = true;
  } else if (!refuser_bsd(ligne)) {
    refuser_ligne("not a report of GNU gprof: a call graph whose columns are not GNU gprof's");
  }
}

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
      f.appels = 0;
      f.appels_recursifs = 0;
    }
  }
  f.nom = sans_espaces_finaux(entre(m[nom], m.back()));
  separer_cycle(&f);
  if (!entrees_.insert(f.index).second) {
    refuser_ligne("a second entry for function [" + std::to_string(f.index) + "]");
    return;
  }
  graphe_.fonctions.push_back(f);
  std::transform(parents_.begin(), parents_.end(), std::back_inserter(des_appelants_),
                 [&f](const Parent& p) {
                   return Appel{p.index, f.index, p.nombre};
                 });
  parents_.clear();
  entree_ouverte_ = true;
  avant_principale_ = false;
}

void Lecteur::lire_liee(std::string_view ligne) {
  const std::vector<std::string_view> m = mots(ligne);
  int index = 0;
  if (m.size() < 2 || lire_reference(m.back(), &index) != Nombre::lu) {
    return;  // <spontaneous>, or a line of another form
  }
  std::size_t nom = 0;
  std::string_view compte;
  double secondes = 0;
  if (m.size() >= 5 && lire_nombre(m[0], &secondes) != Nombre::absent &&
      lire_nombre(m[1], &secondes) != Nombre::absent) {
    compte = m[2];
    nom = 3;
  } else if (m.size() >= 3 && que_des_chiffres(m[0].substr(0, 1))) {
    compte = m[0];
    nom = 1;
  } else {
    return;
  }
  std::int64_t nombre = 0;
  // "calls/total", or "calls+recursive calls" for a cycle's function.
  const Nombre n = lire_nombre(compte.substr(0, compte.find_first_of("/+")), &nombre);
  if (n == Nombre::trop_grand) {
    refuser_ligne("a call count too large");
    return;
  }
  if (n != Nombre::lu) {
    return;
  }
  Fonction nomme;
  nomme.nom = sans_espaces_finaux(entre(m[nom], m.back()));
  separer_cycle(&nomme);
  nommes_.emplace(index, nomme.nom);
  if (avant_principale_) {
    parents_.push_back({index, nombre});
    return;
  }
  const Fonction& courante = graphe_.fonctions.back();
  graphe_.appels.push_back({courante.index, index, nombre, courante.sorte == Sorte::cycle_entier});
}

void Lecteur::lire_table(std::string_view ligne) {
  if (commence_par(ligne, "Index by function name")) {
    partie_ = Partie::index;
  } else if (commence_par(ligne, "\f") || (ligne.empty() && !traditionnel_)) {
    partie_ = Partie::apres;
  } else if (commence_par(ligne, "-----")) {
    entree_ouverte_ = false;
    avant_principale_ = true;
    parents_.clear();
  } else if (commence_par(ligne, "[")) {
    lire_principale(ligne);
  } else if (!ligne.empty()) {
    lire_liee(ligne);
  }
}

void Lecteur::lire_ligne_index(std::string_view ligne) {
  const std::vector<std::string_view> m = mots(ligne);
  int index = 0;
  if (!m.empty() && lire_reference(m[0], &index) == Nombre::lu) {
    lignes_index_++;
  }
}

void Lecteur::completer() {
  for (const auto& [index, nom] : nommes_) {
    if (entrees_.count(index) == 0) {
      Fonction f;
      f.index = index;
      f.nom = nom;
      f.sorte = Sorte::sans_entree;
      graphe_.fonctions.push_back(f);
    }
  }
  std::set<std::pair<int, int>> deja;
  for (const Appel& a : graphe_.appels) {
    deja.emplace(a.appelant, a.appele);
  }
  for (const Appel& a : des_appelants_) {
    if (deja.emplace(a.appelant, a.appele).second) {
      graphe_.appels.push_back(a);
    }
  }
  // Each call from outside a cycle into one of its functions also enters the
  // cycle as a whole, which gprof's entry for it does not say.
  std::map<int, int> entier;  // cycle -> index of its whole
  std::map<int, int> cycle_de;
  for (const Fonction& f : graphe_.fonctions) {
    if (f.sorte == Sorte::cycle_entier) {
      entier.emplace(f.cycle, f.index);
    } else if (f.cycle != 0) {
      cycle_de.emplace(f.index, f.cycle);
    }
  }
  std::vector<Appel> vers_cycles;
  std::map<std::pair<int, int>, std::size_t> rang;
  for (const Appel& a : graphe_.appels) {
    const auto c = cycle_de.find(a.appele);
    if (a.membre || c == cycle_de.end() || entier.count(c->second) == 0) {
      continue;
    }
    const auto d = cycle_de.find(a.appelant);
    const int tout = entier[c->second];
    if ((d != cycle_de.end() && d->second == c->second) || a.appelant == tout) {
      continue;
    }
    const auto [r, nouveau] = rang.emplace(std::make_pair(a.appelant, tout), vers_cycles.size());
    if (nouveau) {
      vers_cycles.push_back({a.appelant, tout, 0});
    }
    Appel& v = vers_cycles[r->second];
    v.nombre = a.nombre > INT64_MAX - v.nombre ? INT64_MAX : v.nombre + a.nombre;
  }
  graphe_.appels.insert(graphe_.appels.end(), vers_cycles.begin(), vers_cycles.end());
}

LectureGprof Lecteur::lire(std::istream& texte) {
  std::string ligne;
  bool trop_longue = false;
  while (erreur_.empty() && lire_ligne(texte, GPROF_LIGNE_MAX, &ligne, &trop_longue)) {
    numero_++;
    if (numero_ == 1 && commence_par(ligne, "\xEF\xBB\xBF")) {
      ligne.erase(0, 3);  // UTF-8's byte order mark, as some editors write it
    }
    reconnaitre_format(ligne);
    if (!erreur_.empty()) {
      break;
    }
    if (trop_longue) {
      refuser_ligne("longer than " + std::to_string(GPROF_LIGNE_MAX) + " bytes");
    } else if (texte.eof() && (partie_ != Partie::avant || profil_plat_)) {
      // gprof ends every line: one without its end was cut there.
      refuser_ligne("the report is cut short");
    } else if (partie_ == Partie::avant) {
      profil_plat_ = profil_plat_ || commence_par(ligne, "Flat profile:");
      refuser_bsd(ligne);
      if (commence_par(ligne, "granularity:")) {
        const std::size_t de = ligne.rfind(" of ");
        const std::size_t secondes = ligne.rfind(" seconds");
        if (de != std::string::npos && secondes != std::string::npos && de < secondes &&
            lire_nombre(std::string_view(ligne).substr(de + 4, secondes - de - 4),
                        &graphe_.secondes_totales) == Nombre::trop_grand) {
          refuser_ligne("a number too large");
        }
        partie_ = Partie::en_tete;
      }
    } else if (partie_ == Partie::en_tete) {
      lire_en_tete(ligne);
    } else if (partie_ == Partie::table) {
      lire_table(ligne);
    } else if (partie_ == Partie::apres) {
      if (commence_par(ligne, "Index by function name")) {
        partie_ = Partie::index;
      }
    } else {
      lire_ligne_index(ligne);
    }
  }
  const std::string coupe = ": the report is cut short";
  if (!erreur_.empty()) {
  } else if (partie_ == Partie::avant) {
    refuser("no call graph");
  } else if (partie_ == Partie::en_tete) {
    refuser("the call graph stops before its first entry" + coupe);
  } else if (entree_ouverte_) {
    refuser("the call graph stops in the entry of function [" +
            std::to_string(graphe_.fonctions.back().index) + "]" + coupe);
  } else if (partie_ == Partie::table) {
    refuser(graphe_.fonctions.empty()
                ? "the call graph stops before its first entry" + coupe
                : "the call graph stops after the entry of function [" +
                      std::to_string(graphe_.fonctions.back().index) + "]" + coupe);
  } else if (graphe_.fonctions.empty()) {
    refuser("no call graph: it has no entry");
  } else if (partie_ == Partie::apres) {
    refuser("the report stops before the index by function name" + coupe);
  } else if (lignes_index_ == 0) {
    refuser("the index by function name stops before its first function" + coupe);
  }
  if (!erreur_.empty()) {
    return {GrapheAppels{}, erreur_};
  }
  completer();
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

// A name inside a quoted dot string.
std::string echapper(const std::string& nom) {
  std::string texte;
  for (const char c : nom) {
    if (c == '"' || c == '\\') {
      texte += '\\';
    }
    texte += c;
  }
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
    if (f.sorte == Sorte::entree) {
      part_max = std::max(part_max, f.secondes_propres);
    }
  }
  for (const Fonction& f : graphe.fonctions) {
    const std::string nom = echapper(nom_court(f.nom));
    if (f.sorte == Sorte::sans_entree) {
      sortie << "  f" << f.index << " [label=\"" << nom
             << "\\nno entry in the report\", style=\"rounded,dotted\", fontsize=10.0];\n";
      continue;
    }
    // The self share on the same scale as gprof's total share, so that it can
    // never exceed it: gprof's "% time" and the granularity line's seconds
    // need not divide by the same total.
    const double propre_et_enfants = f.secondes_propres + f.secondes_enfants;
    const double part_propre = propre_et_enfants > 0
                                   ? f.part_totale / 100.0 * f.secondes_propres / propre_et_enfants
                                   : 0.0;
    // Colour and size are relative to the hottest function, so it stands out.
    const double chaleur =
        part_max > 0 && f.sorte == Sorte::entree ? f.secondes_propres / part_max : 0.0;
    char parts[96];
    std::snprintf(parts, sizeof parts, "%.1f%% total, %.1f%% self", f.part_totale,
                  100.0 * part_propre);
    const bool cycle = f.sorte == Sorte::cycle_entier;
    std::string appels;
    if (f.appels == 0 && f.appels_recursifs == 0) {
      appels = "not called by profiled code";
    } else {
      appels = avec_separateurs(f.appels) + (f.appels == 1 ? " call" : " calls");
      if (f.appels_recursifs > 0) {
        appels += " + " + avec_separateurs(f.appels_recursifs) + (cycle ? " within" : " recursive");
      }
    }
    if (f.cycle != 0 && !cycle) {
      appels += "\\nin cycle " + std::to_string(f.cycle);
    }
    char taille[32];
    std::snprintf(taille, sizeof taille, "%.1f", 10.0 + 12.0 * chaleur);
    sortie << "  f" << f.index << " [label=\"" << nom << "\\n" << parts << "\\n" << appels;
    if (cycle) {
      sortie << "\", style=\"rounded,dashed\", fontsize=" << taille << "];\n";
    } else {
      sortie << "\", fillcolor=\"" << couleur(chaleur) << "\", fontsize=" << taille << "];\n";
    }
  }
  for (const Appel& a : graphe.appels) {
    sortie << "  f" << a.appelant << " -> f" << a.appele;
    if (a.membre) {
      sortie << " [label=\"member\", style=dotted, arrowhead=none];\n";
    } else if (a.nombre == 0) {
      sortie << " [label=\"0 (static)\", style=dashed];\n";
    } else {
      sortie << " [label=\"" << avec_separateurs(a.nombre) << "\"];\n";
    }
  }
  sortie << "}\n";
}
