// The differential graph's command line, run as a user does: several
// recordings each side, and stacks that begin at different frames.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string FLAMME = FLAMME_CHEMIN;

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin);
  std::ostringstream texte;
  texte << f.rdbuf();
  return texte.str();
}

class Diff : public ::testing::Test {
 protected:
  void SetUp() override {
    dossier_ = fs::temp_directory_path() / ("banque-flamme-diff-" + std::to_string(getpid()));
    fs::remove_all(dossier_);
    fs::create_directories(dossier_);
    const std::string libc = "__libc_start_call_main;main;";
    const std::string start = "_start;__libc_start_main;" + libc;
    const std::pair<const char*, std::string> fichiers[] = {
        {"start.folded", start + "calcul 80\n" + start + "lire 20\n"},
        {"libc.folded", libc + "calcul 50\n" + libc + "lire 50\n"},
        {"a1.folded", "main;f 50\nmain;g 50\n"},
        {"a2.folded", "main;f 52\nmain;g 48\n"},
        {"b1.folded", "main;f 70\nmain;g 30\n"},
        {"b2.folded", "main;f 69\nmain;g 31\n"},
    };
    for (const auto& [nom, texte] : fichiers) {
      std::ofstream(dossier_ / nom) << texte;
    }
  }

  void TearDown() override { fs::remove_all(dossier_); }

  // Runs flamme with `arguments` from the fixtures' directory; returns its
  // exit status, its output in sortie_ and its errors in erreur_.
  int lancer(const std::string& arguments) {
    const std::string commande =
        "cd '" + dossier_.string() + "' && '" + FLAMME + "' " + arguments + " >sortie 2>erreur";
    const int brut = std::system(commande.c_str());
    sortie_ = lire(dossier_ / "sortie");
    erreur_ = lire(dossier_ / "erreur");
    return WIFEXITED(brut) ? WEXITSTATUS(brut) : -1;
  }

  fs::path dossier_;
  std::string sortie_;
  std::string erreur_;
};

// A profile copied whole from _start against one cut short at
// __libc_start_call_main: only calcul and lire changed.
TEST_F(Diff, RootsThatDifferAreCutWhereTheyMeetUnlessKept) {
  const struct {
    const char* options;
    std::string erreur;
    std::vector<std::string> titres;
    bool nouveaux;  // frames drawn as new
  } cas[] = {
      {"",
       "flamme: roots differ (_start, __libc_start_call_main); both cut at "
       "__libc_start_call_main\n",
       {"__libc_start_call_main (100 samples, 100.00%; +0.00 points)",
        "main (100 samples, 100.00%; +0.00 points)", "calcul (50 samples, 50.00%; -30.00 points)",
        "lire (50 samples, 50.00%; +30.00 points)"},
       false},
      {"--keep-roots",
       "",
       {"__libc_start_call_main (100 samples, 100.00%; new, +100.00 points)",
        "main (100 samples, 100.00%; new, +100.00 points)",
        "calcul (50 samples, 50.00%; new, +50.00 points)"},
       true},
      {"--root main",
       "",
       {"main (100 samples, 100.00%; +0.00 points)", "lire (50 samples, 50.00%; +30.00 points)"},
       false},
  };
  for (const auto& c : cas) {
    ASSERT_EQ(lancer(std::string(c.options) + " --diff start.folded libc.folded"), 0)
        << c.options << ": " << erreur_;
    EXPECT_EQ(erreur_, c.erreur) << c.options;
    for (const std::string& titre : c.titres) {
      EXPECT_NE(sortie_.find("<title>" + titre + "</title>"), std::string::npos)
          << "with \"" << c.options << "\", no frame titled " << titre;
    }
    EXPECT_EQ(sortie_.find("; new, ") != std::string::npos, c.nouveaux)
        << "with \"" << c.options << "\", frames drawn as new: " << c.nouveaux;
  }
}

TEST_F(Diff, SeveralRecordingsEachSide) {
  const struct {
    const char* arguments;
    int statut;
    std::string sortie;  // in the picture, or "" for none
    std::string erreur;  // in the first line on stderr, or "" for none
  } cas[] = {
      {"--diff a1.folded --diff a2.folded b1.folded b2.folded", 0,
       "of 3 frames changed beyond the noise (95% simultaneous intervals, 2 recordings each side)",
       ""},
      {"--diff a1.folded --diff a2.folded --diff a1.folded b2.folded - <b1.folded", 0,
       "(95% simultaneous intervals, 3 recordings before, 2 after)", ""},
      {"--diff a1.folded b1.folded", 0, "(first profile: 100)", ""},
      {"--diff a1.folded --diff a2.folded b1.folded", 2, "",
       "flamme: --diff compares one recording with one, or at least two with at least two, not 2 "
       "with 1"},
      {"--diff a1.folded b1.folded b2.folded", 2, "", "not 1 with 2"},
      {"b1.folded b2.folded", 2, "", "one input file at most, unless compared with --diff"},
      {"--diff a1.folded --diff a2.folded - - <b1.folded", 2, "", "standard input given more"},
      {"--diff a1.folded --diff absent.folded b1.folded b2.folded", 1, "",
       "flamme: absent.folded: cannot open"},
      {"--help", 0, "--keep-roots", ""},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(lancer(c.arguments), c.statut) << c.arguments;
    if (!c.sortie.empty()) {
      EXPECT_NE(sortie_.find(c.sortie), std::string::npos)
          << c.arguments << ": the output lacks \"" << c.sortie << "\"";
    }
    if (c.erreur.empty()) {
      EXPECT_EQ(erreur_, "") << c.arguments;
    } else {
      EXPECT_NE(erreur_.substr(0, erreur_.find('\n')).find(c.erreur), std::string::npos)
          << c.arguments << ": the first line on stderr lacks \"" << c.erreur << "\":\n"
          << erreur_;
    }
  }
}

}  // namespace
