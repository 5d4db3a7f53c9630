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

// The path ends up between single quotes in a shell command that first changes directory. It must
// therefore hold no single quote, and a relative path would be looked up from the fixtures'
// directory.
const std::string FLAMME = FLAMME_CHEMIN;

// A file that cannot be opened gives "", the same as an empty one, so a caller that needs to tell
// them apart must check something else, such as the exit status.
std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin);
  std::ostringstream texte;
  texte << f.rdbuf();
  return texte.str();
}

// Gives each test a fresh directory of small folded profiles, and lancer() to run the program
// there. Tests name the profiles without a path because the command starts with a cd into
// dossier_.
class Diff : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    // Ids are reused, so anything left under the same name is removed before the directory is
    // created.
    dossier_ = fs::temp_directory_path() / ("banque-flamme-diff-" + std::to_string(getpid()));
    fs::remove_all(dossier_);
    fs::create_directories(dossier_);
    const std::string libc = "__libc_start_call_main;main;";
    // start ends with the whole of libc, so the two stacks differ by their first two frames and
    // share everything from __libc_start_call_main down.
    const std::string start = "_start;__libc_start_main;" + libc;
    // Each profile totals 100 samples, except t.folded with 130, so a count reads directly as a
    // percentage. From start to libc, calcul goes from 80 to 50 (-30 points) and lire from 20 to
    // 50 (+30). The expected titles depend on these counts.
    const std::pair<const char*, std::string> fichiers[] = {
        {"start.folded", start + "calcul 80\n" + start + "lire 20\n"},
        {"libc.folded", libc + "calcul 50\n" + libc + "lire 50\n"},
        {"a1.folded", "main;f 50\nmain;g 50\n"},
        {"a2.folded", "main;f 52\nmain;g 48\n"},
        {"b1.folded", "main;f 70\nmain;g 30\n"},
        {"b2.folded", "main;f 69\nmain;g 31\n"},
        {"s.folded", "p;a 50\np;b 50\n"},
        {"t.folded", "p;a 80\np;b 50\n"},
    };
    for (const auto& [nom, texte] : fichiers) {
      // The stream is a temporary: it is flushed and closed at the end of the statement, so the
      // profile is whole on disk before a command reads it.
      std::ofstream(dossier_ / nom) << texte;
    }
  }

  void TearDown() override { fs::remove_all(dossier_); }

  // Runs flamme with `arguments` from the fixtures' directory; returns its
  // exit status, its output in sortie_ and its errors in erreur_.
  int lancer(const std::string& arguments) {
    // The arguments are left unquoted so that a case can pass several words, or a redirection such
    // as "- <b1.folded". The shell empties sortie and erreur on each run, so nothing from an
    // earlier call can be read back.
    const std::string commande =
        "cd '" + dossier_.string() + "' && '" + FLAMME + "' " + arguments + " >sortie 2>erreur";
    const int brut = std::system(commande.c_str());
    sortie_ = lire(dossier_ / "sortie");
    erreur_ = lire(dossier_ / "erreur");
    // std::system returns a wait status, not an exit code. A shell that did not exit normally
    // gives -1, which matches none of the statuses the tests expect.
    return WIFEXITED(brut) ? WEXITSTATUS(brut) : -1;
  }

  fs::path dossier_;
  // Both hold the result of the latest lancer() call and are overwritten by the next one.
  std::string sortie_;
  std::string erreur_;
};

// A profile copied whole from _start against one cut short at
// __libc_start_call_main: only calcul and lire changed.
TEST_F(Diff, RootsThatDifferAreCutWhereTheyMeetUnlessKept) {
  // With no option, both profiles are compared from the frame where they meet, and stderr says so.
  // With --keep-roots, libc's stacks have no counterpart at the same place, so each frame is new
  // and its change is its whole share: calcul gains 50 points instead of losing 30. With --root
  // main the common root is chosen explicitly and no message is expected.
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
    // The whole of stderr is compared, so a notice printed in the two cases that name their roots
    // option fails here.
    EXPECT_EQ(erreur_, c.erreur) << c.options;
    for (const std::string& titre : c.titres) {
      // Matching with both title tags ties the expected text to a complete title, not to the end
      // of a longer one.
      EXPECT_NE(sortie_.find("<title>" + titre + "</title>"), std::string::npos)
          << "with \"" << c.options << "\", no frame titled " << titre;
    }
    EXPECT_EQ(sortie_.find("; new, ") != std::string::npos, c.nouveaux)
        << "with \"" << c.options << "\", frames drawn as new: " << c.nouveaux;
  }
}

// a took 30 more samples, b as many as before, each recording the same
// work: by samples b is unchanged, by share it shrank.
TEST_F(Diff, CountsGiveTheChangeInPointsOfTheFirstSamples) {
  // Worked numbers: two s recordings hold 200 samples, a 100 and b 100; two t recordings hold 260,
  // a 160 and b 100. By counts, a gains 60/200 = 30 points and b 0, so of all, p, a and b only b
  // is unchanged. By share, b falls from 50% to 100/260 = 38.46%, that is -11.54 points, while p
  // stays at 100%. Recordings on one side are identical, so the intervals have no width.
  const struct {
    const char* arguments;
    std::vector<std::string> textes;
    // The fill expected for b: grey where its change is zero, blue where its share shrank.
    const char* fond_b;
  } cas[] = {
      {"--counts --diff s.folded --diff s.folded t.folded t.folded",
       {"<title>a (160 samples, 61.54%; +30.00 points of the first recordings&apos; samples, "
        "interval +30.00 to +30.00)</title>",
        "<title>b (100 samples, 38.46%; +0.00 points of the first recordings&apos; samples, "
        "interval +0.00 to +0.00)</title>",
        "<title>all (260 samples, 100.00%; +30.00 points of the first recordings&apos; samples, "
        "interval +30.00 to +30.00)</title>",
        ">3 of 4 frames changed beyond the noise (95% simultaneous intervals, 2 recordings each "
        "side, samples per recording)<",
        "(first recordings: 200); red: more samples, blue: fewer samples, grey: within the "
        "noise; hover a frame for its name and change<"},
       "rgb(225,225,225)"},
      {"--counts --diff s.folded t.folded",
       {"<title>a (80 samples, 61.54%; +30.00 points of the first profile&apos;s samples)</title>",
        "<title>b (50 samples, 38.46%; +0.00 points of the first profile&apos;s samples)</title>",
        "(first profile: 100); red: more samples, blue: fewer samples; hover"},
       "rgb(225,225,225)"},
      {"--diff s.folded --diff s.folded t.folded t.folded",
       {"<title>b (100 samples, 38.46%; -11.54 points, interval -11.54 to -11.54)</title>",
        ">2 of 3 frames changed beyond the noise (95% simultaneous intervals, 2 recordings each "
        "side)<",
        "red: share grew, blue: share shrank, grey: within the noise; hover a frame for its name "
        "and share<"},
       "rgb(40,40,255)"},
  };
  for (const auto& c : cas) {
    ASSERT_EQ(lancer(c.arguments), 0) << c.arguments << ": " << erreur_;
    for (const std::string& texte : c.textes) {
      EXPECT_NE(sortie_.find(texte), std::string::npos)
          << c.arguments << ": the picture lacks " << texte;
    }
    const std::size_t b = sortie_.find("<title>b (");
    // Stops here when b is missing, since the search for its colour starts from this position.
    ASSERT_NE(b, std::string::npos) << c.arguments;
    // The title comes before the shape it describes, so the first fill after b's title is b's own.
    // The 6 skips the characters of fill=" and leaves fond on the first character of the colour.
    const std::size_t fond = sortie_.find("fill=\"", b) + 6;
    EXPECT_EQ(sortie_.substr(fond, sortie_.find('"', fond) - fond), c.fond_b)
        << c.arguments << ": b's colour";
  }
}

TEST_F(Diff, SeveralRecordingsEachSide) {
  // The cases cover the accepted pairings, one with one or at least two with at least two, and the
  // refused ones, 2 with 1 and 1 with 2. Standard input counts as one recording, so "b2.folded -"
  // makes two after. A wrong command line exits with 2, a profile that cannot be opened with 1.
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
      {"--counts --diff a1.folded --diff a2.folded b1.folded b2.folded", 0,
       "(95% simultaneous intervals, 2 recordings each side, samples per recording)", ""},
      {"--counts b1.folded", 2, "", "flamme: --counts compares recordings: it needs --diff"},
      {"--help", 0, "--keep-roots", ""},
      {"--help", 0, "--counts", ""},
  };
  for (const auto& c : cas) {
    // A wrong status does not end the loop, so one run reports on the remaining cases too.
    EXPECT_EQ(lancer(c.arguments), c.statut) << c.arguments;
    if (!c.sortie.empty()) {
      EXPECT_NE(sortie_.find(c.sortie), std::string::npos)
          << c.arguments << ": the output lacks \"" << c.sortie << "\"";
    }
    // An empty expectation needs its own branch: searching for "" succeeds in any text, so it
    // would let unexpected messages through.
    if (c.erreur.empty()) {
      EXPECT_EQ(erreur_, "") << c.arguments;
    } else {
      // Only the first line is searched, so a phrase that appears further down stderr cannot
      // satisfy the case.
      EXPECT_NE(erreur_.substr(0, erreur_.find('\n')).find(c.erreur), std::string::npos)
          << c.arguments << ": the first line on stderr lacks \"" << c.erreur << "\":\n"
          << erreur_;
    }
  }
}

}  // namespace
