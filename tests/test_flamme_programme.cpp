// Records banque with perf through the profile-flame script and reads the
// flame graph it draws: the hot spots are there, and the recursion's whole
// stacks stand on main.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string BANQUE = BANQUE_CHEMIN;
const std::string FLAMME = FLAMME_CHEMIN;
const std::string PROFIL = PROFIL_SCRIPT;
const std::string IMAGE_NON_VIDE = BANQUE_IMAGE_NON_VIDE;

struct Cadre {
  std::string nom;
  long echantillons = 0;
  double x = 0, y = 0, largeur = 0;
};

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin);
  std::ostringstream texte;
  texte << f.rdbuf();
  return texte.str();
}

// Why perf cannot record here, or "" when it can.
std::string perf_empeche() {
  if (std::system("command -v perf >/dev/null 2>&1") != 0) {
    return "perf is not installed (apt-get install linux-perf)";
  }
  const fs::path journal = fs::temp_directory_path() / ("banque-perf-" + std::to_string(getpid()));
  const std::string essai =
      "perf record -q -e cpu-clock -o /dev/null true >/dev/null 2>'" + journal.string() + "'";
  const bool possible = std::system(essai.c_str()) == 0;
  const std::string raison = lire(journal);
  fs::remove(journal);
  return possible ? "" : "perf cannot record here: " + raison.substr(0, raison.find('\n'));
}

class Flamme : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    raison_de_sauter = new std::string(perf_empeche());
    dossier =
        new fs::path(fs::temp_directory_path() / ("banque-flamme-e2e-" + std::to_string(getpid())));
    cadres = new std::vector<Cadre>;
    if (!raison_de_sauter->empty()) {
      return;
    }
    const std::string commande = "'" + PROFIL + "' flamme '" + FLAMME + "' '" + dossier->string() +
                                 "' '" + BANQUE + "' >'" + dossier->string() + ".log' 2>&1";
    statut = std::system(commande.c_str());
    svg = new std::string(lire(*dossier / "banque.svg"));
    const std::regex motif(
        R"re(<g class="f"><title>(.*) \(([0-9 ]+) samples?, [0-9.]+%\)</title><rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)")re");
    for (auto it = std::sregex_iterator(svg->begin(), svg->end(), motif);
         it != std::sregex_iterator(); ++it) {
      std::string nombre = (*it)[2];
      nombre.erase(std::remove(nombre.begin(), nombre.end(), ' '), nombre.end());
      cadres->push_back({(*it)[1], std::stol(nombre), std::stod((*it)[3]), std::stod((*it)[4]),
                         std::stod((*it)[5])});
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dossier);
    fs::remove(dossier->string() + ".log");
    delete raison_de_sauter;
    delete dossier;
    delete cadres;
    delete svg;
  }
  void SetUp() override {
    if (!raison_de_sauter->empty()) {
      GTEST_SKIP() << *raison_de_sauter;
    }
    ASSERT_EQ(statut, 0) << lire(dossier->string() + ".log");
    ASSERT_FALSE(cadres->empty()) << "no frame in " << (*dossier / "banque.svg");
  }

  // The frame that `c` stands on: the one in the row below that spans it.
  static const Cadre* appelant(const Cadre& c) {
    for (const Cadre& d : *cadres) {
      if (d.y > c.y + 1 && d.y < c.y + 20 && d.x <= c.x + 0.01 &&
          c.x + c.largeur <= d.x + d.largeur + 0.01) {
        return &d;
      }
    }
    return nullptr;
  }

  static std::string* raison_de_sauter;
  static fs::path* dossier;
  static int statut;
  static std::string* svg;
  static std::vector<Cadre>* cadres;
};

std::string* Flamme::raison_de_sauter;
fs::path* Flamme::dossier;
int Flamme::statut = -1;
std::string* Flamme::svg;
std::vector<Cadre>* Flamme::cadres;

TEST_F(Flamme, ShowsTheHotSpots) {
  for (const char* nom :
       {"nb_facons_rendre", "nb_paires_opposees", "rechercher_par_id", "longueur", "main"}) {
    bool vu = false;
    for (const Cadre& c : *cadres) {
      vu = vu || c.nom == nom;
    }
    EXPECT_TRUE(vu) << nom << " is not in the flame graph";
  }
}

TEST_F(Flamme, TheRecursionStandsOnMainWithWholeStacks) {
  // The recursion's towers, each counted at its lowest frame, by what they
  // stand on.  A stack cut short would stand elsewhere, on the root or on an
  // unknown frame.
  std::map<std::string, long> bases;
  long total = 0;
  double plus_haut = 0;
  const Cadre* main = nullptr;
  for (const Cadre& c : *cadres) {
    if (c.nom == "main") {
      main = &c;
    }
  }
  ASSERT_NE(main, nullptr);
  for (const Cadre& c : *cadres) {
    if (c.nom != "nb_facons_rendre") {
      continue;
    }
    plus_haut = std::max(plus_haut, main->y - c.y);
    const Cadre* dessous = appelant(c);
    const std::string base = dessous == nullptr ? "(nothing)" : dessous->nom;
    if (base != "nb_facons_rendre") {
      bases[base] += c.echantillons;
      total += c.echantillons;
    }
  }
  ASSERT_GT(total, 0);
  EXPECT_GE(static_cast<double>(bases["main"]), 0.95 * static_cast<double>(total))
      << "samples of the recursion standing on main: " << bases["main"] << " of " << total;
  // perf script keeps 127 frames by default and frame-pointer stacks stop far
  // lower: frames well above that show that the stacks are whole.
  EXPECT_GT(plus_haut / 16, 150) << "the recursion's tower is only " << plus_haut / 16
                                 << " frames high";
}

TEST_F(Flamme, RendersWithRsvg) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed (apt-get install librsvg2-bin)";
  }
  const std::string png = (*dossier / "banque.png").string();
  const std::string rendu =
      "rsvg-convert -w 300 '" + (*dossier / "banque.svg").string() + "' -o '" + png + "'";
  EXPECT_EQ(std::system(rendu.c_str()), 0) << "rsvg-convert could not render the SVG";
  const std::string examen = "python3 '" + IMAGE_NON_VIDE + "' '" + png + "'";
  EXPECT_EQ(std::system(examen.c_str()), 0) << "the rendered picture is blank";
}

}  // namespace
