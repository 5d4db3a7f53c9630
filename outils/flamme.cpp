#include "flamme.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr double LARGEUR_IMAGE = 1200;
constexpr double MARGE = 10;
constexpr double HAUTEUR_CADRE = 16;
constexpr double HAUT = 44;  // room for the title
constexpr double TAILLE_POLICE = 12;
// A monospace font of TAILLE_POLICE is about this wide per character.
constexpr double LARGEUR_CARACTERE = 7.3;
// Frames narrower than this are not drawn: they would be invisible anyway,
// and a deep stack would otherwise fill the file with them.
constexpr double LARGEUR_MIN = 0.1;

Cadre& appele(Cadre& appelant, const std::string& nom) {
  auto place = std::lower_bound(appelant.appeles.begin(), appelant.appeles.end(), nom,
                                [](const Cadre& c, const std::string& n) { return c.nom < n; });
  if (place == appelant.appeles.end() || place->nom != nom) {
    place = appelant.appeles.insert(place, Cadre{nom, 0, {}});
  }
  return *place;
}

// The count after the last space, or -1 when the line does not end with one.
std::int64_t compte_final(const std::string& ligne, std::size_t* espace) {
  *espace = ligne.rfind(' ');
  if (*espace == std::string::npos || *espace + 1 == ligne.size()) {
    return -1;
  }
  std::int64_t n = 0;
  for (std::size_t i = *espace + 1; i < ligne.size(); i++) {
    if (ligne[i] < '0' || ligne[i] > '9' ||
        n > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
      return -1;
    }
    n = n * 10 + (ligne[i] - '0');
  }
  return n;
}

void placer(const Cadre& cadre, int niveau, double x, double echelle, double largeur_min,
            std::vector<Rectangle>& rectangles) {
  const double largeur = static_cast<double>(cadre.echantillons) * echelle;
  if (largeur < largeur_min) {
    return;
  }
  rectangles.push_back({&cadre, niveau, x, largeur});
  for (const Cadre& c : cadre.appeles) {
    placer(c, niveau + 1, x, echelle, largeur_min, rectangles);
    x += static_cast<double>(c.echantillons) * echelle;
  }
}

std::string nombre(double x) {
  char texte[32];
  std::snprintf(texte, sizeof texte, "%.2f", x);
  return texte;
}

}  // namespace

Cadre lire_piles(std::istream& texte, std::int64_t* ignorees) {
  Cadre racine{"all", 0, {}};
  *ignorees = 0;
  for (std::string ligne; std::getline(texte, ligne);) {
    if (!ligne.empty() && ligne.back() == '\r') {
      ligne.pop_back();
    }
    std::size_t espace = 0;
    const std::int64_t n = compte_final(ligne, &espace);
    if (n <= 0) {
      *ignorees += ligne.empty() ? 0 : 1;
      continue;
    }
    racine.echantillons += n;
    Cadre* courant = &racine;
    std::size_t debut = 0;
    while (debut < espace) {
      std::size_t fin = ligne.find(';', debut);
      if (fin == std::string::npos || fin > espace) {
        fin = espace;
      }
      const std::string nom = nom_court(ligne.substr(debut, fin - debut));
      courant = &appele(*courant, nom.empty() ? "[unknown]" : nom);
      courant->echantillons += n;
      debut = fin + 1;
    }
  }
  return racine;
}

int profondeur(const Cadre& racine) {
  int plus_profond = 0;
  for (const Cadre& c : racine.appeles) {
    plus_profond = std::max(plus_profond, 1 + profondeur(c));
  }
  return plus_profond;
}

std::vector<Rectangle> disposer(const Cadre& racine, double largeur, double largeur_min) {
  std::vector<Rectangle> rectangles;
  if (racine.echantillons > 0) {
    placer(racine, 0, 0, largeur / static_cast<double>(racine.echantillons), largeur_min,
           rectangles);
  }
  return rectangles;
}

std::string couleur_de(const std::string& nom) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : nom) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  const auto rouge = 205 + static_cast<int>(h % 50);
  const auto vert = static_cast<int>((h >> 16) % 200);
  const auto bleu = static_cast<int>((h >> 32) % 55);
  char texte[24];
  std::snprintf(texte, sizeof texte, "rgb(%d,%d,%d)", rouge, vert, bleu);
  return texte;
}

std::string echapper_xml(const std::string& texte) {
  std::string echappe;
  for (const char c : texte) {
    switch (c) {
      case '&':
        echappe += "&amp;";
        break;
      case '<':
        echappe += "&lt;";
        break;
      case '>':
        echappe += "&gt;";
        break;
      case '"':
        echappe += "&quot;";
        break;
      case '\'':
        echappe += "&apos;";
        break;
      default:
        echappe += c;
    }
  }
  return echappe;
}

void ecrire_svg(const Cadre& racine, const std::string& titre, std::ostream& sortie) {
  const double largeur_utile = LARGEUR_IMAGE - 2 * MARGE;
  const std::vector<Rectangle> rectangles = disposer(racine, largeur_utile, LARGEUR_MIN);
  int niveaux = 0;
  for (const Rectangle& r : rectangles) {
    niveaux = std::max(niveaux, r.profondeur + 1);
  }
  const double hauteur = HAUT + niveaux * HAUTEUR_CADRE + MARGE;
  sortie << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << LARGEUR_IMAGE << "\" height=\""
         << hauteur << "\" viewBox=\"0 0 " << LARGEUR_IMAGE << " " << hauteur
         << "\" font-family=\"monospace\" font-size=\"" << TAILLE_POLICE << "\">\n"
         << "<style>g.f:hover rect{stroke:#000;stroke-width:1}</style>\n"
         << "<rect width=\"100%\" height=\"100%\" fill=\"#fbfbf4\"/>\n"
         << "<text x=\"" << LARGEUR_IMAGE / 2 << "\" y=\"24\" font-size=\"17\" "
         << "text-anchor=\"middle\">" << echapper_xml(titre) << "</text>\n"
         << "<text x=\"" << MARGE << "\" y=\"38\" fill=\"#555\">"
         << avec_separateurs(racine.echantillons)
         << " samples; hover a frame for its name and share</text>\n";
  for (const Rectangle& r : rectangles) {
    const Cadre& c = *r.cadre;
    const double part =
        100.0 * static_cast<double>(c.echantillons) / static_cast<double>(racine.echantillons);
    const double x = MARGE + r.x;
    const double y = hauteur - MARGE - (r.profondeur + 1) * HAUTEUR_CADRE;
    const std::string nom = echapper_xml(c.nom);
    sortie << "<g class=\"f\"><title>" << nom << " (" << avec_separateurs(c.echantillons)
           << (c.echantillons == 1 ? " sample, " : " samples, ") << nombre(part)
           << "%)</title><rect x=\"" << nombre(x) << "\" y=\"" << nombre(y) << "\" width=\""
           << nombre(r.largeur) << "\" height=\"" << HAUTEUR_CADRE - 1 << "\" fill=\""
           << couleur_de(c.nom) << "\"/>";
    if (r.largeur >= static_cast<double>(c.nom.size()) * LARGEUR_CARACTERE + 6) {
      sortie << "<text x=\"" << nombre(x + 3) << "\" y=\"" << nombre(y + 11.5) << "\">" << nom
             << "</text>";
    }
    sortie << "</g>\n";
  }
  sortie << "</svg>\n";
}
