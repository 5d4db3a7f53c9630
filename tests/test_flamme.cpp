// The flame-graph converter on a small set of folded stacks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flamme.h"

namespace fs = std::filesystem;

namespace {

const std::string DONNEES = BANQUE_DONNEES;
const std::string IMAGE_NON_VIDE = BANQUE_IMAGE_NON_VIDE;

// The label on the frame titled `nom`, as both are written in the SVG.
std::string etiquette_lue(const std::string& svg, const std::string& nom) {
  const std::size_t cadre = svg.find("<title>" + nom + " (");
  if (cadre == std::string::npos) {
    return "";
  }
  const std::size_t texte = svg.find("<text", cadre);
  if (texte > svg.find("</g>", cadre)) {
    return "";
  }
  const std::size_t debut = svg.find('>', texte) + 1;
  return svg.substr(debut, svg.find("</text>", debut) - debut);
}

// What a reader names that frame without hovering it: its label, or the
// name that the key under the graph gives for the mark ending the label.
std::string nom_lu(const std::string& svg, const std::string& nom) {
  const std::string etiquette = etiquette_lue(svg, nom);
  const std::size_t diese = etiquette.rfind('#');
  if (diese == std::string::npos) {
    return etiquette;
  }
  std::string cle;
  for (std::size_t p = 0; (p = svg.find("<text class=\"cle\"", p)) != std::string::npos; p++) {
    const std::size_t d = svg.find('>', p) + 1;
    cle += svg.substr(d, svg.find("</text>", d) - d);
  }
  const std::string marque = etiquette.substr(diese);
  const std::size_t entree = cle.find(" " + marque + " ");
  if (entree == std::string::npos) {
    return etiquette;
  }
  const std::size_t nom_cle = entree + marque.size() + 2;
  return cle.substr(nom_cle, cle.rfind(" (", cle.find("%)", nom_cle)) - nom_cle);
}

class Piles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream f(DONNEES + "/piles_petites.folded");
    ASSERT_TRUE(f) << "fixture missing";
    racine_ = lire_piles(f, &ignorees_);
  }

  // The callee of `c` named `nom`, or null.
  static const Cadre* appele(const Cadre& c, const std::string& nom) {
    for (const Cadre& a : c.appeles) {
      if (a.nom == nom) {
        return &a;
      }
    }
    return nullptr;
  }

  static std::vector<std::string> noms(const Cadre& c) {
    std::vector<std::string> n;
    for (const Cadre& a : c.appeles) {
      n.push_back(a.nom);
    }
    return n;
  }

  Cadre racine_;
  std::int64_t ignorees_ = 0;
};

TEST_F(Piles, EverySampleCountsOnceAndBadLinesAreSkipped) {
  EXPECT_EQ(racine_.nom, "all");
  EXPECT_EQ(racine_.echantillons, 20);
  EXPECT_EQ(ignorees_, 1);
  ASSERT_EQ(noms(racine_), std::vector<std::string>{"banque"});
  EXPECT_EQ(racine_.appeles[0].echantillons, 20);
}

TEST_F(Piles, FramesOfTheSameChainMergeIntoOneTower) {
  const Cadre* main = appele(racine_.appeles[0], "main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->echantillons, 19);
  // Callees in name order, each name once.
  EXPECT_EQ(noms(*main),
            (std::vector<std::string>{
                "Compteur::operator()", "ajouter_au_rapport", "nb_facons_rendre", "operator<<",
                "std::vector<long, std::allocator<long> >::_M_realloc_insert"}));
  // The recursion, sampled at three depths on four lines, is one chain.
  const Cadre* f1 = appele(*main, "nb_facons_rendre");
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->echantillons, 12);
  ASSERT_EQ(noms(*f1), std::vector<std::string>{"nb_facons_rendre"});
  const Cadre& f2 = f1->appeles[0];
  EXPECT_EQ(f2.echantillons, 7);
  ASSERT_EQ(noms(f2), std::vector<std::string>{"nb_facons_rendre"});
  EXPECT_EQ(f2.appeles[0].echantillons, 2);
  EXPECT_TRUE(f2.appeles[0].appeles.empty());
  EXPECT_EQ(profondeur(racine_), 5);
}

TEST_F(Piles, WidthsAddUpAndCalleesSitSideBySideInOrder) {
  const std::vector<Rectangle> r = disposer(racine_, 1000, 0);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].cadre, &racine_);
  EXPECT_DOUBLE_EQ(r[0].largeur, 1000);
  std::map<const Cadre*, const Rectangle*> par_cadre;
  for (const Rectangle& x : r) {
    par_cadre[x.cadre] = &x;
  }
  EXPECT_EQ(par_cadre.size(), r.size()) << "a frame was placed twice";
  for (const Rectangle& x : r) {
    EXPECT_NEAR(x.largeur, 1000.0 * static_cast<double>(x.cadre->echantillons) / 20, 1e-9)
        << x.cadre->nom;
    double bord = x.x;
    double somme = 0;
    for (const Cadre& c : x.cadre->appeles) {
      ASSERT_EQ(par_cadre.count(&c), 1u) << c.nom << " was not placed";
      const Rectangle& y = *par_cadre[&c];
      EXPECT_EQ(y.profondeur, x.profondeur + 1) << c.nom;
      EXPECT_NEAR(y.x, bord, 1e-9) << c.nom << " does not follow its left neighbour";
      bord += y.largeur;
      somme += y.largeur;
    }
    EXPECT_LE(somme, x.largeur + 1e-9) << "the callees of " << x.cadre->nom << " overflow it";
  }
}

TEST_F(Piles, NarrowFramesAreLeftOutWithEverythingAboveThem) {
  // One sample is 5 units of 100: at a minimum of 6, single-sample frames and
  // their callees go.
  const std::vector<Rectangle> r = disposer(racine_, 100, 6);
  for (const Rectangle& x : r) {
    EXPECT_GE(x.cadre->echantillons, 2) << x.cadre->nom;
  }
  EXPECT_EQ(r.size(), 9u);  // all, banque, main, the recursion (3), and the report chain (3)
}

TEST(PilesProfondes, AreKeptWhole) {
  std::string pile = "banque;main";
  for (int i = 0; i < 2000; i++) {
    pile += ";nb_facons_rendre";
  }
  std::istringstream texte(pile + " 3\nbanque;main 1\n");
  std::int64_t ignorees = 0;
  const Cadre racine = lire_piles(texte, &ignorees);
  EXPECT_EQ(profondeur(racine), 2002);
  EXPECT_EQ(disposer(racine, 1200, 0.1).size(), 2003u);
  std::ostringstream svg;
  ecrire_svg(racine, "deep", svg);
  const std::string s = svg.str();
  std::size_t cadres = 0;
  for (std::size_t p = 0; (p = s.find("<g class=\"f\"", p)) != std::string::npos; p++) {
    cadres++;
  }
  EXPECT_EQ(cadres, 2003u);
}

TEST(CouleurDe, StablePerFunctionAndWarm) {
  EXPECT_EQ(couleur_de("nb_facons_rendre"), couleur_de(std::string("nb_facons_") + "rendre"));
  EXPECT_NE(couleur_de("nb_facons_rendre"), couleur_de("longueur"));
  int rouge = 0, vert = 0, bleu = 0;
  ASSERT_EQ(std::sscanf(couleur_de("main").c_str(), "rgb(%d,%d,%d)", &rouge, &vert, &bleu), 3);
  EXPECT_GE(rouge, 205);
  EXPECT_LT(bleu, 55);
}

TEST_F(Piles, SvgEscapesNamesAndTitlesEveryFrame) {
  std::ostringstream sortie;
  ecrire_svg(racine_, "banque & <co>", sortie);
  const std::string svg = sortie.str();
  EXPECT_EQ(svg.find("operator<<"), std::string::npos) << "an unescaped name breaks the XML";
  EXPECT_NE(svg.find("<title>operator&lt;&lt; (1 sample, 5.00%)</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>nb_facons_rendre (12 samples, 60.00%)</title>"), std::string::npos);
  EXPECT_NE(svg.find("std::vector&lt;long, std::allocator&lt;long&gt; &gt;::_M_realloc_insert"),
            std::string::npos);
  EXPECT_NE(svg.find("banque &amp; &lt;co&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("http://", svg.find("xmlns") + 40), std::string::npos)
      << "the picture must load nothing from elsewhere";
  // Every frame has its title; a frame too narrow for its whole name shows
  // the start of it, and the key its whole name.
  std::size_t titres = 0;
  for (std::size_t p = 0; (p = svg.find("<title>", p)) != std::string::npos; p++) {
    titres++;
  }
  EXPECT_EQ(titres, disposer(racine_, 1180, 0.1).size());
  const std::string long_nom =
      "std::vector&lt;long, std::allocator&lt;long&gt; &gt;::_M_realloc_insert";
  const std::size_t tiny = svg.find("<title>std::vector");
  EXPECT_NE(svg.substr(tiny, svg.find("</g>", tiny) - tiny).find(">std::#"), std::string::npos)
      << "a 59-pixel frame shows the start of its 60-character name";
  EXPECT_EQ(nom_lu(svg, long_nom), long_nom);
  EXPECT_NE(svg.find(">nb_facons_rendre</text>"), std::string::npos);
}

// A real renderer draws the picture, and it is not blank.
TEST_F(Piles, RendersWithRsvg) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed (apt-get install librsvg2-bin)";
  }
  const fs::path dossier =
      fs::temp_directory_path() / ("banque-flamme-" + std::to_string(getpid()));
  fs::create_directories(dossier);
  {
    std::ofstream svg(dossier / "f.svg");
    ecrire_svg(racine_, "fixture", svg);
  }
  const std::string rendu = "rsvg-convert -w 300 '" + (dossier / "f.svg").string() + "' -o '" +
                            (dossier / "f.png").string() + "'";
  EXPECT_EQ(std::system(rendu.c_str()), 0) << "rsvg-convert could not render the SVG";
  const std::string examen =
      "python3 '" + IMAGE_NON_VIDE + "' '" + (dossier / "f.png").string() + "'";
  EXPECT_EQ(std::system(examen.c_str()), 0) << "the rendered picture is blank";
  fs::remove_all(dossier);
}

// The stacks of a tree as folded lines "a;b;c N", N the samples taken in c
// itself, in name order.
void plier(const Cadre& c, const std::string& chemin, std::vector<std::string>& lignes) {
  std::int64_t propre = c.echantillons;
  for (const Cadre& a : c.appeles) {
    propre -= a.echantillons;
    plier(a, chemin.empty() ? a.nom : chemin + ";" + a.nom, lignes);
  }
  if (propre != 0 && !chemin.empty()) {
    lignes.push_back(chemin + " " + std::to_string(propre));
  }
}

std::vector<std::string> plier(const Cadre& racine) {
  std::vector<std::string> lignes;
  plier(racine, "", lignes);
  std::sort(lignes.begin(), lignes.end());
  return lignes;
}

Cadre lire(const std::string& texte) {
  std::istringstream entree(texte);
  std::int64_t ignorees = 0;
  return lire_piles(entree, &ignorees);
}

TEST(Vues, MergedRecursionKeepsWhatTheRunCalled) {
  struct Cas {
    const char* piles;
    std::vector<std::string> fusion;
  };
  const Cas cas[] = {
      {"a;b;b;b;c 5\n", {"a;b;c 5"}},
      {"a;b;c;b;c 5\n", {"a;b;c;b;c 5"}},  // an indirect recursion stays
      {"a;b;b 2\na;b;c 3\na;b;b;c 4\n", {"a;b 2", "a;b;c 7"}},
      {"a;b;b;d;d 1\na;d 2\n", {"a;b;d 1", "a;d 2"}},
      {"a;a;b;a 3\n", {"a;b;a 3"}},
  };
  for (const Cas& c : cas) {
    const Cadre racine = lire(c.piles);
    const Cadre fusion = fusionner_recursion(racine);
    EXPECT_EQ(plier(fusion), c.fusion) << c.piles;
    EXPECT_EQ(fusion.echantillons, racine.echantillons) << c.piles;
  }
}

TEST(Vues, InvertedStandsTheSampledFunctionsOnTheRoot) {
  const Cadre racine = lire("a;b;c 5\na;b 2\na;d;c 1\ne 4\n");
  const Cadre inverse = inverser(racine);
  EXPECT_EQ(plier(inverse), (std::vector<std::string>{"b;a 2", "c;b;a 5", "c;d;a 1", "e 4"}));
  EXPECT_EQ(inverse.echantillons, 12);
  std::map<std::string, std::int64_t> totaux;
  for (const Cadre& c : inverse.appeles) {
    totaux[c.nom] = c.echantillons;
  }
  EXPECT_EQ(totaux, (std::map<std::string, std::int64_t>{{"b", 2}, {"c", 6}, {"e", 4}}))
      << "each root callee holds the samples taken in that function itself";
}

TEST(Vues, KernelFramesFoldIntoTheEntryNearestUserSpace) {
  struct Cas {
    const char* piles;
    std::vector<std::string> repli;
  };
  const Cas cas[] = {
      {"p;f;e_[k];a_[k];b_[k] 3\n", {"p;f;e_[k] 3"}},
      // Whatever the kernel did past the entry, one frame per entry and
      // caller.
      {"p;f;e_[k];a_[k] 1\np;f;e_[k];b_[k] 2\np;f;e_[k] 4\n", {"p;f;e_[k] 7"}},
      {"p;f;e_[k];a_[k] 1\np;f;s_[k];a_[k] 2\np;g;e_[k] 4\n",
       {"p;f;e_[k] 1", "p;f;s_[k] 2", "p;g;e_[k] 4"}},
      {"e_[k];x_[k] 4\np;f 1\n", {"e_[k] 4", "p;f 1"}},  // the kernel's exec, on the root
      {"p;f;g 2\np;f 1\n", {"p;f 1", "p;f;g 2"}},
      {"p;a_[k]b;c 2\np;_[k];d_[k] 1\n", {"p;_[k] 1", "p;a_[k]b;c 2"}},  // the mark ends the name
  };
  for (const Cas& c : cas) {
    const Cadre racine = lire(c.piles);
    const Cadre repli = replier_noyau(racine);
    EXPECT_EQ(plier(repli), c.repli) << c.piles;
    EXPECT_EQ(repli.echantillons, racine.echantillons) << c.piles;
  }
}

TEST(Vues, RootedAtAFunctionWhateverStoodBelowIt) {
  struct Cas {
    const char* piles;
    std::vector<std::string> enracine;
  };
  const Cas cas[] = {
      {"p;_start;libc;main;f 2\nq;libc;main;f 3\nq;libc;main 1\n", {"main 1", "main;f 5"}},
      // Cut below the lowest main, what main called again stays.
      {"p;main;g;main;h 1\n", {"main;g;main;h 1"}},
      // The rest, whole, on one frame of its own; none is lost.
      {"p;_start;_dl_start 3\np;main;f 1\nq 2\n",
       {"[outside main];p;_start;_dl_start 3", "[outside main];q 2", "main;f 1"}},
      {"p;f;main_x 2\n", {"[outside main];p;f;main_x 2"}},
  };
  for (const Cas& c : cas) {
    const Cadre racine = lire(c.piles);
    const Cadre enracine = enraciner(racine, "main");
    EXPECT_EQ(plier(enracine), c.enracine) << c.piles;
    EXPECT_EQ(enracine.echantillons, racine.echantillons) << c.piles;
    std::int64_t dessus = 0;
    for (const Cadre& a : enracine.appeles) {
      dessus += a.echantillons;
    }
    EXPECT_EQ(dessus, enracine.echantillons) << c.piles << ": the root's callees hold every sample";
  }
  EXPECT_EQ(hors_de("main"), "[outside main]");
}

TEST(Etiquette, WholeNameElseItsStartElseNothing) {
  struct Cas {
    std::string nom;
    double largeur;
    std::string marque;
    std::string attendu;
  };
  // 7.3 pixels a character, 6 of padding.
  const Cas cas[] = {
      {"longueur", 6 + 8 * 7.3, "", "longueur"},
      {"longueur", 6 + 7 * 7.3, "", "longu.."},
      {"longueur", 6 + 3 * 7.3, "", "l.."},
      {"longueur", 6 + 2.9 * 7.3, "", ""},
      {"a\xc3\xa9t\xc3\xa9_long", 6 + 4 * 7.3, "", "a.."},  // "é" is never cut in two
      {"longueur", 6 + 8 * 7.3, "#2", "longueur"},
      {"longueur", 6 + 7 * 7.3, "#2", "longu#2"},
      {"longueur", 6 + 2 * 7.3, "#2", "#2"},  // the mark alone still names it
      {"longueur", 6 + 1.9 * 7.3, "#2", ""},
      {"\xc3\xa9t\xc3\xa9_long", 6 + 3 * 7.3, "#2", "#2"},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(etiquette(c.nom, c.largeur, c.marque), c.attendu)
        << c.nom << " in " << c.largeur << " marked " << c.marque;
  }
}

// Every frame of at least PART_NOMMEE percent of the samples can be named
// without hovering it, siblings of a long common prefix included: by its
// label, or by the mark on it that the key gives in full.  Smaller frames
// stay out of the key.
TEST(Svg, FramesOfThreePercentAreNamedAtAGlance) {
  const Cadre racine = lire(
      "p;main;calcul_dominant 904\np;main;meilleure_periode 30\np;main;mettre_en_page 37\n"
      "p;main;petit_outil 29\n");
  std::ostringstream sortie;
  ecrire_svg(racine, "marks", sortie);
  const std::string svg = sortie.str();
  const std::size_t cle = svg.find("<text class=\"cle\"");
  const struct {
    const char* nom;
    bool a_nommer;
    bool dans_la_cle;
  } cas[] = {
      {"calcul_dominant", true, false},   // wide enough for its name
      {"meilleure_periode", true, true},  // 3.0%
      {"mettre_en_page", true, true},     // 3.7%
      {"petit_outil", false, false},      // 2.9%
  };
  for (const auto& c : cas) {
    if (c.a_nommer) {
      EXPECT_EQ(nom_lu(svg, c.nom), c.nom)
          << c.nom << " cannot be named at a glance from its label \"" << etiquette_lue(svg, c.nom)
          << "\"";
    }
    EXPECT_EQ(cle != std::string::npos && svg.find(c.nom, cle) != std::string::npos, c.dans_la_cle)
        << c.nom << (c.dans_la_cle ? " is missing from the key" : " is in the key");
  }
  EXPECT_NE(etiquette_lue(svg, "meilleure_periode"), etiquette_lue(svg, "mettre_en_page"));
}

// Names of the profiled program are text: none of them can end the markup
// or the script around it.
TEST(Svg, HostileNamesStayText) {
  std::ifstream f(DONNEES + "/piles_hostiles.folded");
  ASSERT_TRUE(f) << "fixture missing";
  std::int64_t ignorees = 0;
  const Cadre racine = lire_piles(f, &ignorees);
  std::ostringstream sortie;
  ecrire_svg(racine, "<b>title</b>", sortie);
  const std::string svg = sortie.str();
  const auto compter = [&svg](const std::string& motif) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = svg.find(motif, p)) != std::string::npos; p++) {
      n++;
    }
    return n;
  };
  EXPECT_EQ(compter("<script"), 1u) << "only the picture's own script";
  EXPECT_EQ(compter("</script"), 1u);
  EXPECT_EQ(compter("]]>"), 1u) << "a name closed the script's CDATA section";
  EXPECT_EQ(compter("<img"), 0u);
  EXPECT_EQ(compter("<b>"), 0u);
  for (const char* echappe :
       {"<title>operator&lt; (3 samples",
        "&lt;/script&gt;&lt;script&gt;window.pris=1&lt;/script&gt;",
        "&lt;img src=x onerror=&quot;window.pris=2&quot;&gt;", "]]&gt;&lt;script&gt;",
        "a&amp;b &quot;quoted&quot; &apos;single&apos;"}) {
    EXPECT_NE(svg.find(echappe), std::string::npos) << echappe << " is not in the picture";
  }
  // The script is a constant: it holds no name.
  const std::size_t script = svg.find("<script");
  EXPECT_EQ(svg.find("window.pris", script), std::string::npos);
}

TEST(Differentiel, ColourAndSignFollowTheChangeOfShare) {
  struct Cas {
    std::int64_t avant, total_avant, apres, total_apres;
    double ecart;
    char teinte;  // 'r' red, 'b' blue, 'g' grey
  };
  const Cas cas[] = {
      {10, 100, 30, 100, 20, 'r'},
      {50, 100, 10, 50, -30, 'b'},  // fewer samples, yet a larger share
      {10, 100, 10, 50, 10, 'r'},
      {25, 100, 5, 20, 0, 'g'},
      {0, 100, 5, 10, 50, 'r'},  // new in the second profile
  };
  for (const Cas& c : cas) {
    const double ecart = ecart_de_part(c.avant, c.total_avant, c.apres, c.total_apres);
    EXPECT_NEAR(ecart, c.ecart, 1e-9)
        << c.avant << "/" << c.total_avant << " to " << c.apres << "/" << c.total_apres;
    int r = 0, v = 0, b = 0;
    ASSERT_EQ(std::sscanf(couleur_d_ecart(ecart, 50).c_str(), "rgb(%d,%d,%d)", &r, &v, &b), 3);
    const char teinte = r > b ? 'r' : b > r ? 'b' : 'g';
    EXPECT_EQ(teinte, c.teinte) << "change of " << ecart << " points";
  }
  int r1 = 0, v1 = 0, b1 = 0, r2 = 0, v2 = 0, b2 = 0;
  std::sscanf(couleur_d_ecart(5, 50).c_str(), "rgb(%d,%d,%d)", &r1, &v1, &b1);
  std::sscanf(couleur_d_ecart(50, 50).c_str(), "rgb(%d,%d,%d)", &r2, &v2, &b2);
  EXPECT_LT(v2, v1) << "a larger change is a deeper red";

  const Cadre avant = lire("p;main;lent 6\np;main;garde 2\np;main;calcul;lent 2\n");
  const Cadre apres = lire("p;main;garde 3\np;main;calcul;vite 1\n");
  std::ostringstream sortie;
  OptionsSvg options;
  options.avant = &avant;
  ecrire_svg(apres, "diff", sortie, options);
  const std::string svg = sortie.str();
  EXPECT_NE(svg.find("<title>garde (3 samples, 75.00%; +55.00 points)</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>calcul (1 sample, 25.00%; +5.00 points)</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>vite (1 sample, 25.00%; new, +25.00 points)</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("Gone since the first profile: lent (80.00%)</text>"), std::string::npos)
      << "lent, in 8 of the 10 first samples, is gone and must be listed";
  EXPECT_EQ(svg.find("Gone since the first profile: lent (80.00%), garde"), std::string::npos);

  // One sample left of 200000 is narrower than any frame drawn: the reader
  // sees it nowhere, so the legend names it with what is left of it.
  const Cadre loin = lire("p;main;garde 199999\np;main;lent 1\n");
  std::ostringstream sortie_loin;
  ecrire_svg(loin, "diff", sortie_loin, options);
  EXPECT_NE(sortie_loin.str().find(
                "Gone since the first profile: lent (80.00%, now 0.0005%, too small to draw)"),
            std::string::npos)
      << "a function shrunk out of sight must be listed";
}

// Each limit of the reader at its edge: the stack at the limit is drawn, the
// one past it skipped and counted under its reason, and the rest still read.
TEST(LimitesDesPiles, HeldAtTheirEdges) {
  constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
  const auto pile = [](std::size_t profondeur) {
    std::string p = "p";
    for (std::size_t i = 1; i < profondeur; i++) {
      p += ";f";
    }
    return p;
  };
  const std::string max64 = std::to_string(MAX64);
  const struct {
    const char* cas;
    std::string texte;
    std::int64_t echantillons;
    LignesIgnorees attendues;
  } cas[] = {
      {"a line of the longest length", std::string(PILES_LIGNE_MAX - 2, 'n') + " 1\n", 1, {}},
      {"a line one byte too long",
       std::string(PILES_LIGNE_MAX - 1, 'n') + " 1\nautre 2\n",
       2,
       {0, 0, 1, 0, 0}},
      {"a stack of the deepest", pile(PILES_PROFONDEUR_MAX) + " 1\n", 1, {}},
      {"a stack one frame too deep",
       pile(PILES_PROFONDEUR_MAX + 1) + " 1\nautre 2\n",
       2,
       {0, 0, 0, 1, 0}},
      {"two counts of INT64_MAX", "a;b " + max64 + "\na;c " + max64 + "\n", MAX64, {0, 1, 0, 0, 0}},
      {"a total reaching INT64_MAX",
       "a " + max64.substr(0, max64.size() - 1) + "0\nb 7\n",
       MAX64,
       {}},
      {"a count past 64 bits", "a 9223372036854775808\nb 5\n", 5, {0, 1, 0, 0, 0}},
      {"no count", "a;b\na;b x\na;b 0\n\nb 5\n", 5, {3, 0, 0, 0, 0}},
  };
  for (const auto& c : cas) {
    std::istringstream texte(c.texte);
    LignesIgnorees ignorees;
    const Cadre racine = lire_piles(texte, &ignorees);
    EXPECT_EQ(racine.echantillons, c.echantillons) << c.cas;
    EXPECT_EQ(ignorees.sans_compte, c.attendues.sans_compte) << c.cas;
    EXPECT_EQ(ignorees.compte_trop_grand, c.attendues.compte_trop_grand) << c.cas;
    EXPECT_EQ(ignorees.trop_longues, c.attendues.trop_longues) << c.cas;
    EXPECT_EQ(ignorees.trop_profondes, c.attendues.trop_profondes) << c.cas;
    EXPECT_EQ(ignorees.trop_de_cadres, c.attendues.trop_de_cadres) << c.cas;
  }
}

// The deepest stack allowed goes through every function that walks the
// tree, none of which may run out of stack on it.
TEST(LimitesDesPiles, TheDeepestStackIsDrawn) {
  std::string pile = "p";
  for (std::size_t i = 1; i < PILES_PROFONDEUR_MAX; i++) {
    pile += ";f";
  }
  std::istringstream texte(pile + " 1\n");
  std::int64_t ignorees = 0;
  const Cadre racine = lire_piles(texte, &ignorees);
  EXPECT_EQ(profondeur(racine), static_cast<int>(PILES_PROFONDEUR_MAX));
  std::ostringstream svg;
  ecrire_svg(racine, "deep", svg);
  EXPECT_NE(svg.str().find("</svg>"), std::string::npos);
}

// Stacks of PILES_PROFONDEUR_MAX new frames each fill the tree to the
// limit; a stack that needs one frame more is skipped, one that adds none
// still counts.
TEST(LimitesDesPiles, TheNumberOfFramesIsBounded) {
  std::string queue;
  for (std::size_t i = 1; i < PILES_PROFONDEUR_MAX; i++) {
    queue += ";f";
  }
  std::string texte;
  const std::int64_t nb_piles = PILES_CADRES_MAX / static_cast<std::int64_t>(PILES_PROFONDEUR_MAX);
  for (std::int64_t i = 0; i < nb_piles; i++) {
    texte += 'p';
    texte += std::to_string(i);
    texte += queue;
    texte += " 1\n";
  }
  texte += "encore 1\np0";
  texte += queue;
  texte += " 5\n";
  std::istringstream entree(texte);
  LignesIgnorees ignorees;
  const Cadre racine = lire_piles(entree, &ignorees);
  EXPECT_EQ(ignorees.trop_de_cadres, 1);
  EXPECT_EQ(racine.echantillons, nb_piles + 5);
  EXPECT_EQ(racine.appeles.size(), static_cast<std::size_t>(nb_piles));
}

// Names print as they are only when they are UTF-8 without control
// characters: anything else becomes U+FFFD, character by character.
TEST(LimitesDesPiles, NamesBecomeUtf8) {
  const std::pair<std::string, std::string> cas[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"t\tab\x7F",
       "t\xEF\xBF\xBD"
       "ab\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x94\xA5", "\xF0\x9F\x94\xA5"},
  };
  for (const auto& [nom, attendu] : cas) {
    std::istringstream texte(nom + " 1\n");
    std::int64_t ignorees = 0;
    const Cadre racine = lire_piles(texte, &ignorees);
    ASSERT_EQ(racine.appeles.size(), 1u) << nom;
    EXPECT_EQ(racine.appeles[0].nom, attendu) << nom;
  }
}

TEST(Statistiques, StudentQuantilesMatchTheTables) {
  const struct {
    double p, degres, t;
  } cas[] = {
      {0.975, 1, 12.7062}, {0.975, 5, 2.5706},    {0.975, 10, 2.2281}, {0.9995, 8, 5.0413},
      {0.995, 30, 2.7500}, {0.975, 1000, 1.9623}, {0.025, 5, -2.5706}, {0.5, 7, 0},
      {0.95, 2.5, 2.5582},  // degrees of freedom need not be whole, as Welch's are not
  };
  for (const auto& c : cas) {
    EXPECT_NEAR(quantile_student(c.p, c.degres), c.t, 5e-4)
        << "t quantile " << c.p << " with " << c.degres << " degrees of freedom";
  }
  // Far in the tail, where thousands of frames put each interval.
  EXPECT_NEAR(quantile_student(1 - 1e-9, 1), 1 / std::tan(std::numbers::pi * 1e-9), 1e-3 * 3.2e8);
}

TEST(Statistiques, WelchIntervals) {
  const struct {
    const char* cas;
    std::vector<double> avant, apres;
    Intervalle attendu;
  } cas[] = {
      // Equal variances and sizes: 4 degrees of freedom, t = 2.7764.
      {"equal spreads",
       {1, 2, 3},
       {4, 5, 6},
       {3, 3 - 2.7764 * std::sqrt(2.0 / 3), 3 + 2.7764 * std::sqrt(2.0 / 3)}},
      // Only the second side varies: its 3 degrees of freedom, t = 3.1824.
      {"one side still",
       {5, 5, 5},
       {4, 6, 5, 7},
       {0.5, 0.5 - 3.1824 * std::sqrt(5.0 / 12), 0.5 + 3.1824 * std::sqrt(5.0 / 12)}},
      {"both still, equal", {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1, 0.1}, {0, 0, 0}},
      {"both still, apart", {2, 2}, {3, 3}, {1, 1, 1}},
  };
  for (const auto& c : cas) {
    const Intervalle i = intervalle_welch(c.avant, c.apres, 0.95);
    EXPECT_NEAR(i.estimation, c.attendu.estimation, 1e-12) << c.cas;
    EXPECT_NEAR(i.bas, c.attendu.bas, 1e-3) << c.cas;
    EXPECT_NEAR(i.haut, c.attendu.haut, 1e-3) << c.cas;
  }
}

// Recordings of a made-up program: 2000 samples each, drawn at random over
// its stacks, each with the chance of its weight.
class Enregistrements : public ::testing::Test {
 protected:
  static constexpr int ECHANTILLONS = 2000;
  static constexpr int PAR_COTE = 7;

  // 38 frames: p, main, f0 to f5 with some time of their own, and five
  // leaves on each, the lightest at 0.6% of the samples.
  Enregistrements() {
    for (int k = 0; k < 6; k++) {
      const std::string f = "p;main;f" + std::to_string(k);
      piles_.push_back(f);
      poids_.push_back(2);
      for (int j = 0; j < 5; j++) {
        piles_.push_back(f + ";g" + std::to_string(j));
        poids_.push_back(1 + (7 * k + 3 * j) % 9);
      }
    }
  }

  Cadre enregistrer(const std::vector<double>& poids) {
    std::vector<double> cumul;
    std::partial_sum(poids.begin(), poids.end(), std::back_inserter(cumul));
    std::vector<int> comptes(poids.size(), 0);
    for (int i = 0; i < ECHANTILLONS; i++) {
      // mt19937_64 and this mapping give the same draws with any library.
      const double u = static_cast<double>(hasard_() >> 11) * 0x1p-53 * cumul.back();
      comptes[static_cast<std::size_t>(std::upper_bound(cumul.begin(), cumul.end(), u) -
                                       cumul.begin())]++;
    }
    std::string texte;
    for (std::size_t i = 0; i < piles_.size(); i++) {
      texte += piles_[i] + " " + std::to_string(comptes[i]) + "\n";
    }
    return lire(texte);
  }

  Comparaison experience(const std::vector<double>& poids_avant,
                         const std::vector<double>& poids_apres) {
    std::vector<Cadre> avant;
    std::vector<Cadre> apres;
    for (int i = 0; i < PAR_COTE; i++) {
      avant.push_back(enregistrer(poids_avant));
      apres.push_back(enregistrer(poids_apres));
    }
    return comparer(avant, apres);
  }

  // The frames flagged, as "p;main;f1;g2", those in the subtree of `e`.
  static void signales(const EcartMesure& e, const std::string& chemin,
                       std::map<std::string, const EcartMesure*>& trouves) {
    for (const EcartMesure& a : e.appeles) {
      const std::string ici = chemin.empty() ? a.nom : chemin + ";" + a.nom;
      if (a.au_dela_du_bruit) {
        trouves[ici] = &a;
      }
      signales(a, ici, trouves);
    }
  }

  std::vector<std::string> piles_;
  std::vector<double> poids_;
  std::mt19937_64 hasard_{20240611};
};

// Where nothing changed, a frame flagged anywhere on the graph is a false
// alarm: the intervals hold together, so at most about 5% of the graphs may
// show one.
TEST_F(Enregistrements, SameProgramRarelyFlagsAnyFrame) {
  constexpr int EXPERIENCES = 300;
  int alarmes = 0;
  std::int64_t cadres = 0;
  for (int i = 0; i < EXPERIENCES; i++) {
    const Comparaison c = experience(poids_, poids_);
    alarmes += c.changes > 0 ? 1 : 0;
    cadres = c.cadres;
  }
  EXPECT_EQ(cadres, 38);
  EXPECT_LE(alarmes, EXPERIENCES * 7 / 100)
      << alarmes << " of " << EXPERIENCES << " graphs of the same program flagged a frame as "
      << "changed beyond the noise: the intervals do not hold together at 95%";
}

// Three points of share moved from the heaviest leaf to a light one.
TEST_F(Enregistrements, AClearChangeIsFlaggedAndNothingElse) {
  std::vector<double> apres = poids_;
  const auto lourd =
      static_cast<std::size_t>(std::max_element(apres.begin(), apres.end()) - apres.begin());
  const std::size_t leger = 1;
  const double total = std::accumulate(apres.begin(), apres.end(), 0.0);
  apres[lourd] -= 5;
  apres[leger] += 5;
  const Comparaison c = experience(poids_, apres);
  std::map<std::string, const EcartMesure*> trouves;
  signales(c.racine, "", trouves);
  for (const auto& [pile, signe] : {std::pair{piles_[lourd], -1}, std::pair{piles_[leger], 1}}) {
    ASSERT_EQ(trouves.count(pile), 1u) << pile << " moved 3 points and is not flagged";
    const Intervalle& i = trouves[pile]->points;
    EXPECT_TRUE(signe > 0 ? i.bas > 0 : i.haut < 0) << pile << " flagged the wrong way";
    EXPECT_LE(i.bas, signe * 500 / total) << pile;
    EXPECT_GE(i.haut, signe * 500 / total) << pile;
  }
  for (const auto& [pile, e] : trouves) {
    const bool feuille = e->appeles.empty();
    EXPECT_TRUE(!feuille || pile == piles_[lourd] || pile == piles_[leger])
        << pile << " did not change, yet is flagged: " << e->points.bas << " to " << e->points.haut
        << " points";
  }
}

// Each frame drawn is coloured by its interval: grey where it holds 0, red
// where it lies above, blue below; its title gives the interval, and the
// title's second line the count.
TEST(Differentiel, SeveralRecordingsColourOnlyWhatChangedBeyondTheNoise) {
  const std::vector<Cadre> avant = {lire("p;main;a 45\np;main;a;x 5\np;main;b 50\n"),
                                    lire("p;main;a 41\np;main;a;x 9\np;main;b 50\n")};
  const std::vector<Cadre> apres = {lire("p;main;a 62\np;main;a;x 8\np;main;b 29\np;main;c 1\n"),
                                    lire("p;main;a 66\np;main;a;x 4\np;main;b 29\np;main;c 1\n")};
  const Comparaison comparaison = comparer(avant, apres);
  const Cadre premier = additionner(avant);
  OptionsSvg options;
  options.avant = &premier;
  options.comparaison = &comparaison;
  std::ostringstream sortie;
  ecrire_svg(additionner(apres), "recordings", sortie, options);
  const std::string svg = sortie.str();
  EXPECT_NE(svg.find(">3 of 6 frames changed beyond the noise (95% simultaneous intervals, 2 "
                     "recordings each side)</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>a (140 samples, 70.00%; +20.00 points, interval +20.00 to "
                     "+20.00)</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("<title>c (2 samples, 1.00%; new, +1.00 points, interval +1.00 to "
                     "+1.00)</title>"),
            std::string::npos);
  std::map<std::string, char> teintes;
  for (std::size_t g = 0; (g = svg.find("<g class=\"f\"", g)) != std::string::npos; g++) {
    const std::size_t titre = svg.find("<title>", g) + 7;
    const std::string nom = svg.substr(titre, svg.find(" (", titre) - titre);
    double bas = 0, haut = 0;
    int r = 0, v = 0, b = 0;
    ASSERT_EQ(
        std::sscanf(svg.c_str() + svg.find("interval ", titre), "interval %lf to %lf", &bas, &haut),
        2)
        << nom << " has no interval in its title";
    ASSERT_EQ(
        std::sscanf(svg.c_str() + svg.find("fill=\"", titre), "fill=\"rgb(%d,%d,%d)", &r, &v, &b),
        3)
        << nom;
    teintes[nom] = r > b ? 'r' : b > r ? 'b' : 'g';
    EXPECT_EQ(teintes[nom], bas > 0    ? 'r'
                            : haut < 0 ? 'b'
                                       : 'g')
        << nom << ", its interval " << bas << " to " << haut << ", has the wrong colour";
  }
  EXPECT_EQ(teintes, (std::map<std::string, char>{{"all", 'g'},
                                                  {"p", 'g'},
                                                  {"main", 'g'},
                                                  {"a", 'r'},
                                                  {"x", 'g'},
                                                  {"b", 'b'},
                                                  {"c", 'r'}}));
}

// The frames flagged above and with `e`, as "all;p;main", with their change.
void signales_depuis(const EcartMesure& e, const std::string& chemin,
                     std::map<std::string, const EcartMesure*>& trouves) {
  const std::string ici = chemin.empty() ? e.nom : chemin + ";" + e.nom;
  if (e.au_dela_du_bruit) {
    trouves[ici] = &e;
  }
  for (const EcartMesure& a : e.appeles) {
    signales_depuis(a, ici, trouves);
  }
}

// Each run of a program of three phases recorded whole, each phase's
// samples a Poisson count, melanger made 1.3 times slower.  By share, the
// phases that did not change shrink as melanger grows; by samples, only
// melanger changes, and the frames below it with it.
TEST(Differentiel, ASlowerFunctionLeavesTheOthersAloneWhenSamplesAreCompared) {
  constexpr double PAR_PHASE = 4000;
  constexpr int PAR_COTE = 5;
  std::mt19937_64 hasard{20240612};
  // The arrivals of a process of rate 1 before `moyenne`: the same draws with
  // any library, where std::poisson_distribution's differ.
  const auto poisson = [&hasard](double moyenne) {
    std::int64_t n = 0;
    for (double t = -std::log1p(-static_cast<double>(hasard() >> 11) * 0x1p-53); t < moyenne;
         t -= std::log1p(-static_cast<double>(hasard() >> 11) * 0x1p-53)) {
      n++;
    }
    return n;
  };
  const auto enregistrer = [&](double lenteur) {
    std::string texte;
    for (const auto& [phase, facteur] :
         {std::pair{"preparer", 1.0}, std::pair{"melanger", lenteur}, std::pair{"resumer", 1.0}}) {
      texte += std::string("p;main;") + phase + " " + std::to_string(poisson(PAR_PHASE * facteur)) +
               "\n";
    }
    return lire(texte);
  };
  std::vector<Cadre> avant;
  std::vector<Cadre> apres;
  for (int i = 0; i < PAR_COTE; i++) {
    avant.push_back(enregistrer(1));
    apres.push_back(enregistrer(1.3));
  }
  const struct {
    Grandeur grandeur;
    const char* nom;
    std::map<std::string, char> attendus;  // the frames flagged: 'r' grew, 'b' shrank
    double melanger;                       // its true change, in points
  } cas[] = {
      {Grandeur::echantillons,
       "samples per recording",
       {{"all", 'r'}, {"all;p", 'r'}, {"all;p;main", 'r'}, {"all;p;main;melanger", 'r'}},
       100 * 0.3 / 3},
      {Grandeur::part,
       "shares",
       {{"all;p;main;melanger", 'r'}, {"all;p;main;preparer", 'b'}, {"all;p;main;resumer", 'b'}},
       100 * (1.3 / 3.3 - 1 / 3.0)},
  };
  for (const auto& c : cas) {
    const Comparaison comparaison = comparer(avant, apres, 0.95, c.grandeur);
    std::map<std::string, const EcartMesure*> trouves;
    signales_depuis(comparaison.racine, "", trouves);
    for (const auto& [pile, e] : trouves) {
      const auto attendu = c.attendus.find(pile);
      EXPECT_TRUE(attendu != c.attendus.end())
          << "by " << c.nom << ", " << pile << " is flagged as changed beyond the noise ("
          << e->points.bas << " to " << e->points.haut
          << " points), though its samples did not change";
      if (attendu != c.attendus.end()) {
        EXPECT_EQ(e->points.bas > 0 ? 'r' : 'b', attendu->second)
            << "by " << c.nom << ", " << pile << " is flagged the wrong way";
      }
    }
    for (const auto& [pile, teinte] : c.attendus) {
      EXPECT_EQ(trouves.count(pile), 1u) << "by " << c.nom << ", " << pile << " is not flagged";
    }
    EXPECT_EQ(comparaison.changes, static_cast<std::int64_t>(c.attendus.size())) << c.nom;
    const auto melanger = trouves.find("all;p;main;melanger");
    ASSERT_NE(melanger, trouves.end()) << c.nom;
    EXPECT_LE(melanger->second->points.bas, c.melanger) << "by " << c.nom;
    EXPECT_GE(melanger->second->points.haut, c.melanger) << "by " << c.nom;
  }
}

TEST(Vues, RootsThatDifferMeetWhereTheHeaviestStacksShareAFrame) {
  const struct {
    const char* cas;
    const char* avant;
    const char* apres;
    Racines attendues;
  } cas[] = {
      {"the same root", "p;main;f 5\n", "p;main;g 3\nq 2\n", {"p", "p", ""}},
      {"copied whole against cut short",
       "_start;__libc_start_main;__libc_start_call_main;main;f 9\n_start;_dl_start 1\n",
       "__libc_start_call_main;main;f 9\n[unknown];x 12\n__libc_start_call_main;main;g 4\n",
       {"_start", "__libc_start_call_main", "__libc_start_call_main"}},
      // From the second profile's root up, whatever the first's order.
      {"the second side's lowest", "s;main;y 2\n", "x;y;main 3\n", {"s", "x", "y"}},
      // Only the heaviest stacks count: main off them is not shared.
      {"off the heaviest stacks", "a;main 1\na;k 3\n", "b;main 2\nb;j 5\n", {"a", "b", ""}},
  };
  for (const auto& c : cas) {
    const Racines r = racines(lire(c.avant), lire(c.apres));
    EXPECT_EQ(r.avant, c.attendues.avant) << c.cas;
    EXPECT_EQ(r.apres, c.attendues.apres) << c.cas;
    EXPECT_EQ(r.commune, c.attendues.commune) << c.cas;
  }
  EXPECT_EQ(plier(additionner({lire("a;b 2\nc 1\n"), lire("a;b 3\na 4\n")})),
            (std::vector<std::string>{"a 4", "a;b 5", "c 1"}));
}

}  // namespace
