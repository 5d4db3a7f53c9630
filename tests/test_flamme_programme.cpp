// Runs the flame-graph converter as a user does: its command line, bad
// cases included; then records banque with perf through the profile-flame
// script and reads the flame graph it draws: the hot spots are there, and
// the recursion's whole stacks stand on main.

#include <gtest/gtest.h>
#include <sys/wait.h>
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
const std::string DONNEES = BANQUE_DONNEES;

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

// Why perf cannot record here as the profiles do, or "" when it can.
std::string perf_empeche() {
  const fs::path journal = fs::temp_directory_path() / ("banque-perf-" + std::to_string(getpid()));
  const std::string essai = "sh '" + PROFIL + "' perf-possible >'" + journal.string() + "' 2>&1";
  const bool possible = std::system(essai.c_str()) == 0;
  const std::string raison = lire(journal);
  fs::remove(journal);
  return possible ? "" : raison.substr(0, raison.find('\n'));
}

std::string remplacer(std::string texte, const std::string& quoi, const std::string& par) {
  for (std::size_t p = 0; (p = texte.find(quoi, p)) != std::string::npos; p += par.size()) {
    texte.replace(p, quoi.size(), par);
  }
  return texte;
}

// Each case runs `flamme ARGUMENTS` from a shell in a fresh directory that
// holds vide.folded (empty), mauvais.folded (no valid line), bon.folded and
// ancienne.svg (a previous picture).  @ stands for that directory.
TEST(LigneDeCommande, EachBadCaseSaysWhatAndWhereAndKeepsThePreviousPicture) {
  struct Cas {
    std::string commande;
    int statut;
    std::vector<std::string> erreur;  // all in the one line on stderr; none for a success
    std::string image;                // the file that must hold a whole picture, or ""
    bool disque_plein = false;        // the output device fills up after 2 KiB
  };
  const Cas cas[] = {
      {"@/absent.folded", 1, {"@/absent.folded: ", "cannot open"}, ""},
      {"@", 1, {"flamme: @: ", "directory"}, ""},
      {"@/vide.folded", 1, {"@/vide.folded: ", "empty"}, ""},
      {"@/mauvais.folded", 1, {"@/mauvais.folded: ", "no valid folded stack"}, ""},
      {"-o @/ancienne.svg @/mauvais.folded", 1, {"@/mauvais.folded: ", "no valid"}, ""},
      {"-o @/absent/x.svg @/bon.folded", 1, {"@/absent/x.svg: ", "No such file"}, ""},
      {"-o /dev/full @/bon.folded", 1, {"/dev/full: ", "No space left"}, ""},
      {"@/bon.folded >/dev/full", 1, {"standard output: ", "No space left"}, ""},
      // A full disk in the middle of the picture.
      {"-o @/ancienne.svg @/bon.folded", 1, {"@/ancienne.svg: ", "write failed"}, "", true},
      {"-o @/ancienne.svg --merged @/bon.folded", 0, {}, "@/ancienne.svg"},
      {"--inverted <@/bon.folded >@/sortie.svg", 0, {}, "@/sortie.svg"},
      {"--diff @/bon.folded -o @/diff.svg @/bon.folded", 0, {}, "@/diff.svg"},
      {"--diff @/absent.folded @/bon.folded", 1, {"@/absent.folded: ", "cannot open"}, ""},
      {"--no-such-option @/bon.folded", 2, {"--no-such-option"}, ""},
      {"--root '' @/bon.folded", 2, {"--root needs a value"}, ""},
  };
  const fs::path dossier =
      fs::temp_directory_path() / ("banque-flamme-cli-" + std::to_string(getpid()));
  const std::string ancienne = "<svg>the previous picture</svg>\n";
  for (const Cas& c : cas) {
    fs::remove_all(dossier);
    fs::create_directories(dossier);
    const std::string d = dossier.string();
    std::ofstream(dossier / "vide.folded").flush();
    std::ofstream(dossier / "mauvais.folded") << "no count here\nmain;f x\n";
    fs::copy_file(DONNEES + "/piles_prof.folded", dossier / "bon.folded");
    std::ofstream(dossier / "ancienne.svg") << ancienne;
    const std::string commande = remplacer(c.commande, "@", d);
    // The full disk: a file size limit, its signal ignored so that the
    // write fails with an error.
    const std::string lancer = std::string(c.disque_plein ? "trap '' XFSZ; ulimit -f 2; " : "") +
                               "'" + FLAMME + "' " + commande + " 2>'" + d + "/err'";
    const int brut = std::system(("sh -c \"" + lancer + "\" >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(brut)) << c.commande;
    EXPECT_EQ(WEXITSTATUS(brut), c.statut) << c.commande;
    const std::string erreur = lire(dossier / "err");
    if (c.erreur.empty()) {
      EXPECT_EQ(erreur, "") << c.commande;
    } else {
      // A bad command line is followed by the usage text.
      const std::string premiere = erreur.substr(0, erreur.find('\n') + 1);
      EXPECT_TRUE(c.statut == 2 || premiere == erreur)
          << c.commande << ": one line on stderr, not:\n"
          << erreur;
      for (const std::string& morceau : c.erreur) {
        EXPECT_NE(premiere.find(remplacer(morceau, "@", d)), std::string::npos)
            << c.commande << ": stderr lacks \"" << remplacer(morceau, "@", d) << "\":\n"
            << erreur;
      }
    }
    if (!c.image.empty()) {
      const std::string image = lire(remplacer(c.image, "@", d));
      EXPECT_EQ(image.rfind("<?xml", 0), 0u) << c.commande;
      EXPECT_NE(image.find("</svg>\n"), std::string::npos) << c.commande << ": picture cut short";
    } else {
      EXPECT_EQ(lire(dossier / "ancienne.svg"), ancienne)
          << c.commande << ": the previous picture was changed";
    }
    // Nothing half-written is left beside the pictures.
    for (const auto& entree : fs::directory_iterator(dossier)) {
      EXPECT_NE(entree.path().filename().string()[0], '.')
          << c.commande << " left " << entree.path();
    }
  }
  fs::remove_all(dossier);
}

// The same stacks, twice as many samples in the second profile, which has
// neither _start nor __libc_start_main_impl below main, and whose kernel
// went further past its entry points: as profil.sh draws the walk-through's
// steps, every frame of the difference is unchanged, each function drawn
// once.
TEST(LigneDeCommande, StacksRootedElsewhereDiffToNoChange) {
  const fs::path svg =
      fs::temp_directory_path() / ("banque-flamme-racine-" + std::to_string(getpid()) + ".svg");
  const std::string commande = "'" + FLAMME + "' --merged --root main --fold-kernel --diff '" +
                               DONNEES + "/piles_depuis_start.folded' -o '" + svg.string() + "' '" +
                               DONNEES + "/piles_depuis_libc.folded'";
  ASSERT_EQ(std::system(commande.c_str()), 0) << commande;
  const std::string image = lire(svg);
  fs::remove(svg);
  const std::regex motif(
      R"re(<g class="f"[^>]*><title>(.*) \([0-9 ]+ samples?, [0-9.]+%(; (.*) points)?\)</title><rect [^>]* fill="([^"]*)")re");
  std::map<std::string, int> fois;
  for (auto it = std::sregex_iterator(image.begin(), image.end(), motif);
       it != std::sregex_iterator(); ++it) {
    const std::string nom = (*it)[1];
    fois[nom]++;
    EXPECT_EQ((*it)[3], "+0.00") << nom << " changed";
    EXPECT_EQ((*it)[4], "rgb(225,225,225)") << nom << " is not grey";
  }
  for (const char* nom :
       {"main", "nb_facons_rendre", "longueur", "nb_paires_opposees", "rechercher_par_id",
        "[outside main]", "_start", "entry_SYSCALL_64_after_hwframe_[k]"}) {
    EXPECT_EQ(fois[nom], nom == std::string("entry_SYSCALL_64_after_hwframe_[k]") ? 2 : 1)
        << nom << " drawn " << fois[nom] << " times";
  }
  EXPECT_EQ(fois.count("ksys_write_[k]"), 0u) << "the kernel's frames past its entry stay";
  EXPECT_NE(image.find("Gone since the first profile: none"), std::string::npos)
      << "a function is listed as gone";
}

TEST(LigneDeCommande, HelpDescribesTheOptions) {
  const fs::path sortie =
      fs::temp_directory_path() / ("banque-flamme-aide-" + std::to_string(getpid()));
  ASSERT_EQ(std::system(("'" + FLAMME + "' --help >'" + sortie.string() + "'").c_str()), 0);
  const std::string aide = lire(sortie);
  fs::remove(sortie);
  for (const char* option : {"usage: flamme", "-o FILE", "--merged", "--inverted", "--diff",
                             "--root", "--fold-kernel"}) {
    EXPECT_NE(aide.find(option), std::string::npos) << option << " is not in the usage text";
  }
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
        R"re(<g class="f"[^>]*><title>(.*) \(([0-9 ]+) samples?, [0-9.]+%\)</title><rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)")re");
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
  // x and width are printed to 0.01 each, so two edges that meet may be
  // 0.02 apart once rounded; siblings are a whole sample's width apart.
  static const Cadre* appelant(const Cadre& c) {
    constexpr double arrondi = 0.025;
    for (const Cadre& d : *cadres) {
      if (d.y > c.y + 1 && d.y < c.y + 20 && d.x <= c.x + arrondi &&
          c.x + c.largeur <= d.x + d.largeur + arrondi) {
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

// perf copies at most 64 KiB of the stack with each sample.  A deep sample
// of a build with larger frames (the sanitizers', say) may pass that, and
// frame pointers cannot help: the kernel keeps 127 frames of them unless
// raised.  The unwinder then stops inside the recursion, and the tower
// stands on the process's own frame, or on an unknown one.  What holds
// whatever the machine and the samples: no tower stands on another
// function, and the whole stacks, those that reach main, are far taller
// than 127 frames.
TEST_F(Flamme, TheRecursionStandsOnMainWithWholeStacks) {
  // Each frame of the recursion with the frame its tower stands on.
  std::map<const Cadre*, std::string> base;
  std::map<std::string, long> echantillons_par_base;
  const Cadre* main = nullptr;
  double plus_haut = 0;
  for (const Cadre& c : *cadres) {  // callers before their callees
    if (c.nom == "main") {
      main = &c;
    }
    if (c.nom != "nb_facons_rendre") {
      continue;
    }
    const Cadre* dessous = appelant(c);
    if (dessous != nullptr && dessous->nom == "nb_facons_rendre" && base.count(dessous) == 1) {
      base[&c] = base[dessous];
    } else {
      base[&c] = dessous == nullptr ? "(nothing)" : dessous->nom;
      echantillons_par_base[base[&c]] += c.echantillons;
    }
    if (base[&c] == "main" && main != nullptr) {
      plus_haut = std::max(plus_haut, (main->y - c.y) / 16);
    }
  }
  ASSERT_NE(main, nullptr);
  std::string par_base;
  for (const auto& [nom, n] : echantillons_par_base) {
    par_base += " " + nom + ": " + std::to_string(n) + ";";
  }
  EXPECT_GT(echantillons_par_base["main"], 0)
      << "no tower of the recursion stands on main:" << par_base;
  for (const auto& [nom, n] : echantillons_par_base) {
    EXPECT_TRUE(nom == "main" || nom == "banque" || nom == "[unknown]")
        << n << " samples of the recursion stand on " << nom
        << ", neither main nor a stack cut short; by what they stand on:" << par_base;
  }
  // perf script keeps 127 frames by default, and the kernel as many frame
  // pointers.
  EXPECT_GT(plus_haut, 150) << "the recursion's tallest tower on main is only " << plus_haut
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
