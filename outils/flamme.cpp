#include "flamme.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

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

// The count after the last space of a line.
enum class Compte { absent, lu, trop_grand };
Compte compte_final(const std::string& ligne, std::size_t* espace, std::int64_t* n) {
  *espace = ligne.rfind(' ');
  *n = 0;
  if (*espace == std::string::npos || *espace + 1 == ligne.size()) {
    return Compte::absent;
  }
  bool trop_grand = false;
  for (std::size_t i = *espace + 1; i < ligne.size(); i++) {
    if (ligne[i] < '0' || ligne[i] > '9') {
      return Compte::absent;
    }
    const int chiffre = ligne[i] - '0';
    if (*n > (std::numeric_limits<std::int64_t>::max() - chiffre) / 10) {
      trop_grand = true;
    } else {
      *n = *n * 10 + chiffre;
    }
  }
  return trop_grand ? Compte::trop_grand : Compte::lu;
}

// The length of the UTF-8 sequence that starts texte[i], or 0 when the
// bytes there are not one (overlong forms and surrogates included).
std::size_t sequence_utf8(std::string_view texte, std::size_t i) {
  const auto octet = [&](std::size_t k) { return static_cast<unsigned char>(texte[k]); };
  const unsigned char c = octet(i);
  std::size_t longueur = 0;
  unsigned char bas = 0x80;
  unsigned char haut = 0xBF;
  if (c < 0x80) {
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF) {
    longueur = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    longueur = 3;
    bas = c == 0xE0 ? 0xA0 : 0x80;
    haut = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    longueur = 4;
    bas = c == 0xF0 ? 0x90 : 0x80;
    haut = c == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (i + longueur > texte.size() || octet(i + 1) < bas || octet(i + 1) > haut) {
    return 0;
  }
  for (std::size_t k = i + 2; k < i + longueur; k++) {
    if (octet(k) < 0x80 || octet(k) > 0xBF) {
      return 0;
    }
  }
  return longueur;
}

// `nom` with every byte that does not belong to a UTF-8 character, and every
// control character, replaced by U+FFFD.
std::string en_utf8(std::string_view nom) {
  std::string resultat;
  for (std::size_t i = 0; i < nom.size();) {
    const std::size_t n = sequence_utf8(nom, i);
    if (n == 0 || (n == 1 && (static_cast<unsigned char>(nom[i]) < 0x20 || nom[i] == 0x7F))) {
      resultat += "\xEF\xBF\xBD";
      i++;
    } else {
      resultat.append(nom, i, n);
      i += n;
    }
  }
  return resultat;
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

Cadre lire_piles(std::istream& texte, LignesIgnorees* ignorees) {
  Cadre racine{"all", 0, {}};
  *ignorees = LignesIgnorees{};
  std::int64_t nb_cadres = 0;
  std::vector<std::string> noms;
  std::string ligne;
  bool trop_longue = false;
  while (lire_ligne(texte, PILES_LIGNE_MAX, &ligne, &trop_longue)) {
    if (trop_longue) {
      ignorees->trop_longues++;
      continue;
    }
    std::size_t espace = 0;
    std::int64_t n = 0;
    const Compte compte = compte_final(ligne, &espace, &n);
    if (compte == Compte::trop_grand) {
      ignorees->compte_trop_grand++;
      continue;
    }
    if (compte == Compte::absent || n == 0) {
      ignorees->sans_compte += ligne.empty() ? 0 : 1;
      continue;
    }
    if (n > std::numeric_limits<std::int64_t>::max() - racine.echantillons) {
      ignorees->compte_trop_grand++;
      continue;
    }
    noms.clear();
    for (std::size_t debut = 0; debut < espace && noms.size() <= PILES_PROFONDEUR_MAX;) {
      std::size_t fin = ligne.find(';', debut);
      if (fin == std::string::npos || fin > espace) {
        fin = espace;
      }
      const std::string nom = en_utf8(nom_court(ligne.substr(debut, fin - debut)));
      noms.push_back(nom.empty() ? "[unknown]" : nom);
      debut = fin + 1;
    }
    if (noms.size() > PILES_PROFONDEUR_MAX) {
      ignorees->trop_profondes++;
      continue;
    }
    // The frames this stack adds: those below the first name not yet there.
    const Cadre* existant = &racine;
    std::size_t connus = 0;
    for (; connus < noms.size(); connus++) {
      const auto place =
          std::lower_bound(existant->appeles.begin(), existant->appeles.end(), noms[connus],
                           [](const Cadre& c, const std::string& nom) { return c.nom < nom; });
      if (place == existant->appeles.end() || place->nom != noms[connus]) {
        break;
      }
      existant = &*place;
    }
    const auto nouveaux = static_cast<std::int64_t>(noms.size() - connus);
    if (nouveaux > PILES_CADRES_MAX - nb_cadres) {
      ignorees->trop_de_cadres++;
      continue;
    }
    nb_cadres += nouveaux;
    racine.echantillons += n;
    Cadre* courant = &racine;
    for (const std::string& nom : noms) {
      courant = &appele(*courant, nom);
      courant->echantillons += n;
    }
  }
  return racine;
}

Cadre lire_piles(std::istream& texte, std::int64_t* ignorees) {
  LignesIgnorees par_raison;
  Cadre racine = lire_piles(texte, &par_raison);
  *ignorees = par_raison.sans_compte + par_raison.compte_trop_grand + par_raison.trop_longues +
              par_raison.trop_profondes + par_raison.trop_de_cadres;
  return racine;
}

std::vector<std::string> raisons(const LignesIgnorees& ignorees) {
  const std::pair<std::int64_t, std::string> par_raison[] = {
      {ignorees.sans_compte, "line(s) without a sample count"},
      {ignorees.compte_trop_grand, "line(s) whose count takes the total past " +
                                       std::to_string(std::numeric_limits<std::int64_t>::max()) +
                                       " samples"},
      {ignorees.trop_longues, "line(s) longer than " + std::to_string(PILES_LIGNE_MAX) + " bytes"},
      {ignorees.trop_profondes,
       "stack(s) deeper than " + std::to_string(PILES_PROFONDEUR_MAX) + " frames"},
      {ignorees.trop_de_cadres,
       "stack(s) past " + std::to_string(PILES_CADRES_MAX) + " distinct frames in all"},
  };
  std::vector<std::string> phrases;
  for (const auto& [nombre, raison] : par_raison) {
    if (nombre > 0) {
      phrases.push_back(std::to_string(nombre) + " " + raison);
    }
  }
  return phrases;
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
