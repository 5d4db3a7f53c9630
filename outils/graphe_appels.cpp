#include "graphe_appels.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

namespace {

// [4]     13.4    0.24    0.00       1+266723738 nb_facons_rendre(int, int) [4]
const std::regex& ligne_principale() {
  static const std::regex motif(
      R"(^\[(\d+)\]\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+(?:(\d+)(?:\+(\d+))?\s+)?(.*\S)\s+\[\d+\]\s*$)");
  return motif;
}
//                 0.56    0.00       1/1           nb_paires_opposees(...) [3]
const std::regex& ligne_liee() {
  static const std::regex motif(R"(^\s+[\d.]+\s+[\d.]+\s+(\d+)/\d+\s+.*\[(\d+)\]\s*$)");
  return motif;
}
//                                  266723738             nb_facons_rendre(int, int) [4]
const std::regex& ligne_recursive() {
  static const std::regex motif(R"(^\s+(\d+)\s+.*\[(\d+)\]\s*$)");
  return motif;
}
// granularity: each sample hit covers 4 byte(s) for 0.57% of 1.74 seconds
const std::regex& ligne_granularite() {
  static const std::regex motif(R"(of ([\d.]+) seconds)");
  return motif;
}

struct Entree {
  std::vector<std::string> avant;  // caller lines
  std::string principale;
  std::vector<std::string> apres;  // callee lines
};

void lire_entree(const Entree& e, GrapheAppels& graphe) {
  std::smatch m;
  if (!std::regex_match(e.principale, m, ligne_principale())) {
    return;
  }
  Fonction f;
  f.index = std::stoi(m[1]);
  f.part_totale = std::stod(m[2]);
  f.secondes_propres = std::stod(m[3]);
  f.appels = m[5].matched ? std::stoll(m[5]) : 0;
  f.appels_recursifs = m[6].matched ? std::stoll(m[6]) : 0;
  f.nom = m[7];
  graphe.fonctions.push_back(f);

  for (const std::string& ligne : e.apres) {
    if (std::regex_match(ligne, m, ligne_liee()) || std::regex_match(ligne, m, ligne_recursive())) {
      graphe.appels.push_back({f.index, std::stoi(m[2]), std::stoll(m[1])});
    }
  }
}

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

GrapheAppels lire_graphe_gprof(std::istream& texte) {
  GrapheAppels graphe;
  bool dans_le_graphe = false;
  Entree entree;
  bool principale_vue = false;
  for (std::string ligne; std::getline(texte, ligne);) {
    std::smatch m;
    if (!dans_le_graphe) {
      if (ligne.rfind("granularity:", 0) == 0 && std::regex_search(ligne, m, ligne_granularite())) {
        dans_le_graphe = true;
        graphe.secondes_totales = std::stod(m[1]);
      }
      continue;
    }
    if (ligne.rfind("-----", 0) == 0) {
      if (principale_vue) {
        lire_entree(entree, graphe);
      }
      entree = Entree{};
      principale_vue = false;
    } else if (ligne.rfind("Index by function name", 0) == 0 || ligne.rfind('\f', 0) == 0) {
      break;
    } else if (ligne.rfind('[', 0) == 0) {
      entree.principale = ligne;
      principale_vue = true;
    } else if (!ligne.empty()) {
      (principale_vue ? entree.apres : entree.avant).push_back(ligne);
    }
  }
  if (principale_vue) {
    lire_entree(entree, graphe);
  }
  return graphe;
}

const Fonction* trouver(const GrapheAppels& graphe, const std::string& nom) {
  const auto f = std::find_if(graphe.fonctions.begin(), graphe.fonctions.end(),
                              [&nom](const Fonction& g) { return nom_court(g.nom) == nom; });
  return f == graphe.fonctions.end() ? nullptr : &*f;
}

void ecrire_dot(const GrapheAppels& graphe, std::ostream& sortie) {
  sortie << "digraph profil {\n"
            "  graph [rankdir=LR, fontname=\"Helvetica\"];\n"
            "  node [shape=box, style=\"filled,rounded\", fontname=\"Helvetica\"];\n"
            "  edge [fontname=\"Helvetica\", fontsize=10];\n";
  double part_max = 0;
  for (const Fonction& f : graphe.fonctions) {
    part_max = std::max(part_max, f.secondes_propres);
  }
  for (const Fonction& f : graphe.fonctions) {
    const double part_propre =
        graphe.secondes_totales > 0 ? f.secondes_propres / graphe.secondes_totales : 0.0;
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
  for (const Appel& a : graphe.appels) {
    sortie << "  f" << a.appelant << " -> f" << a.appele << " [label=\""
           << avec_separateurs(a.nombre) << "\"];\n";
  }
  sortie << "}\n";
}
