// Runs the built programs as a user does, each in a temporary directory of
// its own, and checks what they leave behind.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rapport.h"

namespace fs = std::filesystem;

namespace {

const std::string BANQUE = BANQUE_CHEMIN;
const std::string BANQUE_PROF = BANQUE_PROF_CHEMIN;
const std::string BANQUE_RAPIDE = BANQUE_RAPIDE_CHEMIN;

const std::string& chemin(const std::string& programme) {
  if (programme == "banque_prof") {
    return BANQUE_PROF;
  }
  return programme == "banque_rapide" ? BANQUE_RAPIDE : BANQUE;
}

// What every correct run prints.  A changed fingerprint means a changed report.
const std::string RESUME_ATTENDU =
    "Clients distincts   : 2000\n"
    "Somme des requêtes  : -2624578\n"
    "Meilleure période   : jours 650 à 986 (3548830)\n"
    "Paires opposées     : 5832\n"
    "Façons de rendre 400 : 1960497\n"
    "Empreinte           : ff68d260a7a58441\n";

std::string lire(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::ostringstream contenu;
  contenu << f.rdbuf();
  return contenu.str();
}

std::vector<std::string> lignes_de(const std::string& texte) {
  std::vector<std::string> lignes;
  std::istringstream flux(texte);
  for (std::string ligne; std::getline(flux, ligne);) {
    lignes.push_back(ligne);
  }
  return lignes;
}

fs::path nouveau_dossier() {
  std::string modele = (fs::temp_directory_path() / "banque-e2e-XXXXXX").string();
  if (mkdtemp(modele.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  return modele;
}

struct Execution {
  bool termine = false;  // exited normally, not killed by a signal
  int statut = -1;
  std::string sortie;
  std::string erreurs;
};

struct Lancement {
  std::string prefixe{};      // before the program, e.g. "env -i"
  std::string suffixe{};      // after it: arguments, extra redirections
  std::string redirection{};  // of standard output instead of capturing it
};

// The longest a single run may take; banque_prof needs about 4 s.
constexpr int DELAI_S = 120;

// Runs `programme` in `dossier` through the shell, as `lancement` says.
Execution executer(const fs::path& dossier, const std::string& programme,
                   const Lancement& lancement = {}) {
  const fs::path sortie = dossier.string() + ".stdout";
  const fs::path erreurs = dossier.string() + ".stderr";
  const bool capture = lancement.redirection.empty();
  // A program that loops is stopped, and the test fails instead of hanging.
  const std::string commande = "cd '" + dossier.string() + "' && timeout -k 5 " +
                               std::to_string(DELAI_S) + " " + lancement.prefixe + " '" +
                               programme + "' " + lancement.suffixe + " " +
                               (capture ? ">'" + sortie.string() + "'" : lancement.redirection) +
                               " 2>'" + erreurs.string() + "'";
  const int brut = std::system(commande.c_str());
  Execution e;
  e.termine = WIFEXITED(brut);
  e.statut = e.termine ? WEXITSTATUS(brut) : -1;
  if (e.statut == 124) {
    ADD_FAILURE() << programme << " ran longer than " << DELAI_S << " s and was stopped";
  }
  e.sortie = capture ? lire(sortie) : "";
  e.erreurs = lire(erreurs);
  fs::remove(sortie);
  fs::remove(erreurs);
  return e;
}

std::string en_hexadecimal(std::uint64_t valeur) {
  char texte[17];
  std::snprintf(texte, sizeof texte, "%016" PRIx64, valeur);
  return texte;
}

// One run of each program, shared by the tests that only read their outputs.
// banque runs over an older, longer rapport.txt that it must truncate.
class Programmes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dossier_banque = new fs::path(nouveau_dossier());
    dossier_prof = new fs::path(nouveau_dossier());
    std::ofstream(*dossier_banque / "rapport.txt") << std::string(400000, 'x') << "\n";
    banque = new Execution(executer(*dossier_banque, BANQUE));
    prof = new Execution(executer(*dossier_prof, BANQUE_PROF));
    dossier_rapide = new fs::path(nouveau_dossier());
    rapide = new Execution(executer(*dossier_rapide, BANQUE_RAPIDE));
    rapport = new std::string(lire(*dossier_banque / "rapport.txt"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dossier_banque);
    fs::remove_all(*dossier_prof);
    fs::remove_all(*dossier_rapide);
    delete dossier_banque;
    delete dossier_prof;
    delete dossier_rapide;
    delete banque;
    delete prof;
    delete rapide;
    delete rapport;
  }

  static fs::path* dossier_banque;
  static fs::path* dossier_prof;
  static fs::path* dossier_rapide;
  static Execution* banque;
  static Execution* prof;
  static Execution* rapide;
  static std::string* rapport;
};

fs::path* Programmes::dossier_banque;
fs::path* Programmes::dossier_prof;
fs::path* Programmes::dossier_rapide;
Execution* Programmes::banque;
Execution* Programmes::prof;
Execution* Programmes::rapide;
std::string* Programmes::rapport;

TEST_F(Programmes, AllRunCleanlyAndPrintTheSameSummary) {
  const std::pair<const char*, const Execution*> executions[] = {
      {"banque", banque}, {"banque_prof", prof}, {"banque_rapide", rapide}};
  for (const auto& [nom, e] : executions) {
    SCOPED_TRACE(nom);
    EXPECT_TRUE(e->termine) << nom << " was killed by a signal";
    EXPECT_EQ(e->statut, 0) << nom << " exit status";
    EXPECT_EQ(e->erreurs, "") << nom << " standard error";
    EXPECT_EQ(e->sortie, RESUME_ATTENDU) << nom << " summary";
  }
}

TEST_F(Programmes, SummaryIsLaidOutToTheByte) {
  const std::vector<std::string> lignes = lignes_de(banque->sortie);
  ASSERT_EQ(lignes.size(), 6u);
  const std::regex formats[] = {
      std::regex("Clients distincts {3}: -?[0-9]+"),
      std::regex("Somme des requ\xc3\xaates {2}: -?[0-9]+"),
      std::regex("Meilleure p\xc3\xa9riode {3}: jours -?[0-9]+ \xc3\xa0 -?[0-9]+ \\(-?[0-9]+\\)"),
      std::regex("Paires oppos\xc3\xa9\x65s {5}: -?[0-9]+"),
      std::regex("Fa\xc3\xa7ons de rendre 400 : -?[0-9]+"),
      std::regex("Empreinte {11}: [0-9a-f]{16}"),
  };
  for (std::size_t i = 0; i < 6; i++) {
    EXPECT_TRUE(std::regex_match(lignes[i], formats[i])) << lignes[i];
  }
}

TEST_F(Programmes, ReportHasItsNineSectionsInOrder) {
  ASSERT_FALSE(rapport->empty());
  EXPECT_EQ(rapport->back(), '\n');
  for (const char octet : *rapport) {
    const auto c = static_cast<unsigned char>(octet);
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << static_cast<int>(c);
  }
  const std::vector<std::string> lignes = lignes_de(*rapport);
  ASSERT_EQ(lignes.size(), 6017u);

  const std::string nombre = "(-?[1-9][0-9]*|0)";
  const std::regex uniques[] = {
      std::regex("clients distincts;" + nombre),
      std::regex("somme des requetes;" + nombre),
      std::regex("meilleure periode;" + nombre + ";" + nombre + ";" + nombre),
      std::regex("paires opposees;" + nombre),
      std::regex("facons de rendre 400;" + nombre),
  };
  for (std::size_t i = 0; i < 5; i++) {
    EXPECT_TRUE(std::regex_match(lignes[i], uniques[i])) << lignes[i];
  }

  const struct {
    const char* prefixe;
    int nombre_de_lignes;
    int pas;
    int champs_apres_la_cle;
  } sections[] = {
      {"categorie", 12, 1, 1}, {"client", 2000, 1, 1}, {"jour", 1000, 1, 1}, {"rang", 3000, 10, 2}};
  std::size_t i = 5;
  std::int64_t montant_precedent = INT64_MIN;
  for (const auto& s : sections) {
    std::string motif = std::string(s.prefixe) + ";" + nombre;
    for (int c = 0; c < s.champs_apres_la_cle; c++)
      motif += ";" + nombre;
    const std::regex format(motif);
    for (int k = 0; k < s.nombre_de_lignes; k++, i++) {
      std::smatch champs;
      ASSERT_TRUE(std::regex_match(lignes[i], champs, format))
          << "line " << i + 1 << ": " << lignes[i];
      ASSERT_EQ(std::stol(champs[1]), static_cast<long>(k) * s.pas) << "line " << i + 1;
      if (std::string(s.prefixe) == "rang") {
        const std::int64_t montant = std::stoll(champs[3]);
        ASSERT_GE(montant, montant_precedent) << "line " << i + 1;
        montant_precedent = montant;
      }
    }
  }
  EXPECT_EQ(lignes.back().rfind("rang;29990;", 0), 0u);
}

TEST_F(Programmes, ReportCarriesTheKnownCountsAndTotals) {
  const std::vector<std::string> lignes = lignes_de(*rapport);
  ASSERT_EQ(lignes.size(), 6017u);
  EXPECT_EQ(lignes[0], "clients distincts;2000");
  EXPECT_EQ(lignes[4], "facons de rendre 400;1960497");
  const char* categories[] = {"0",   "2538", "6504", "4470", "155",  "1399",
                              "453", "5504", "5942", "86",   "2630", "319"};
  for (int c = 0; c < 12; c++) {
    EXPECT_EQ(lignes[static_cast<std::size_t>(5 + c)],
              "categorie;" + std::to_string(c) + ";" + categories[c]);
  }
  // Every amount is counted once per client and once per day.
  std::int64_t par_client = 0, par_jour = 0;
  for (std::size_t i = 17; i < 2017; i++)
    par_client += std::stoll(lignes[i].substr(lignes[i].rfind(';') + 1));
  for (std::size_t i = 2017; i < 3017; i++)
    par_jour += std::stoll(lignes[i].substr(lignes[i].rfind(';') + 1));
  EXPECT_EQ(par_client, par_jour);
}

TEST_F(Programmes, PrintedFingerprintIsThatOfTheWrittenFile) {
  const std::vector<std::string> lignes = lignes_de(banque->sortie);
  ASSERT_EQ(lignes.size(), 6u);
  EXPECT_EQ(lignes[5], "Empreinte           : " + en_hexadecimal(empreinte(rapport->c_str())));
}

TEST_F(Programmes, BothProgramsWriteTheSameBytesAndOnlyTheProfiledOneLeavesGmonOut) {
  EXPECT_EQ(lire(*dossier_prof / "rapport.txt"), *rapport);
  EXPECT_TRUE(fs::exists(*dossier_prof / "gmon.out"));
  EXPECT_GT(fs::file_size(*dossier_prof / "gmon.out"), 0u);
  EXPECT_FALSE(fs::exists(*dossier_banque / "gmon.out"));
}

TEST_F(Programmes, TheFastProgramWritesTheSameBytes) {
  EXPECT_EQ(lire(*dossier_rapide / "rapport.txt"), *rapport);
  EXPECT_EQ(rapide->sortie, banque->sortie);
  EXPECT_FALSE(fs::exists(*dossier_rapide / "gmon.out"));
}

// Told to do without a huge page, or asked for one, which the kernel may
// refuse, the fast program writes the same bytes and says which pages it had.
TEST_F(Programmes, TheFastProgramWritesTheSameBytesOnEitherKindOfPage) {
  const std::string petites = "banque_rapide: pages: pages de 4 Kio\n";
  const std::string grande = "banque_rapide: pages: une grande page de 2 Mio\n";
  for (const std::string demande : {"petites", "grandes"}) {
    const fs::path dossier = nouveau_dossier();
    const Execution e =
        executer(dossier, BANQUE_RAPIDE, {.prefixe = "env BANQUE_PAGES=" + demande});
    EXPECT_EQ(e.statut, 0) << demande;
    EXPECT_EQ(e.sortie, banque->sortie) << demande;
    EXPECT_TRUE(lire(dossier / "rapport.txt") == *rapport) << demande << ": another report";
    if (demande == "petites") {
      EXPECT_EQ(e.erreurs, petites);
    } else {
      EXPECT_TRUE(e.erreurs == petites || e.erreurs == grande) << e.erreurs;
    }
    fs::remove_all(dossier);
  }
}

// banque_horloge computes what banque computes and leaves, in the file that
// PHASES_FICHIER names, every phase's CPU time in the run's order, each
// ended once, and the cost of a read; without the variable it writes none.
TEST_F(Programmes, TheClockedRunLeavesEveryPhaseInOrder) {
  const fs::path dossier = nouveau_dossier();
  const Execution sans =
      executer(dossier, BANQUE_HORLOGE_CHEMIN, {.prefixe = "env -u PHASES_FICHIER"});
  EXPECT_EQ(sans.statut, 0) << sans.erreurs;
  std::vector<std::string> laisses;
  for (const auto& f : fs::directory_iterator(dossier)) {
    laisses.push_back(f.path().filename().string());
  }
  EXPECT_EQ(laisses, std::vector<std::string>{"rapport.txt"}) << "without PHASES_FICHIER";
  const Execution e =
      executer(dossier, BANQUE_HORLOGE_CHEMIN, {.prefixe = "env PHASES_FICHIER=phases.tsv"});
  EXPECT_TRUE(e.termine && e.statut == 0 && e.erreurs.empty())
      << "status " << e.statut << ", stderr: " << e.erreurs;
  EXPECT_EQ(e.sortie, RESUME_ATTENDU);
  EXPECT_EQ(lire(dossier / "rapport.txt"), *rapport);
  const std::vector<std::string> lignes = lignes_de(lire(dossier / "phases.tsv"));
  fs::remove_all(dossier);
  const std::vector<std::string> phases = {"generation",     "requetes",     "clients_distincts",
                                           "totaux_clients", "totaux_jours", "periode",
                                           "paires",         "categories",   "tri",
                                           "recursion",      "rapport",      "ecriture",
                                           "liberation"};
  ASSERT_EQ(lignes.size(), phases.size() + 2) << "phases.tsv has " << lignes.size() << " lines";
  EXPECT_EQ(lignes[0], "sorte\tphase\tns\tfois");
  long long total = 0;
  for (std::size_t i = 0; i < phases.size(); i++) {
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(lignes[i + 1], m, std::regex("phase\t" + phases[i] + "\t(\\d+)\t1")))
        << "line " << i + 2 << " is \"" << lignes[i + 1] << "\", not the phase " << phases[i]
        << " ended once";
    total += std::stoll(m[1].str());
  }
  EXPECT_GT(total, 0);
  EXPECT_TRUE(std::regex_match(lignes.back(), std::regex("lecture\t-\t\\d+\t-"))) << lignes.back();
}

// The programs of the optimisation walk-through and the one-out programs,
// as the build lists them, and those of the walk-through's programs built
// on demand that are built: every one must compute what banque computes.
TEST_F(Programmes, EveryStepOfTheWalkThroughWritesTheSameBytes) {
  std::stringstream manifeste;
  for (const char* liste : {BANQUE_ETAPES_TSV, BANQUE_VERITE_TSV, BANQUE_A_LA_DEMANDE_TSV}) {
    std::ifstream f(liste);
    ASSERT_TRUE(f) << "no list of programs at " << liste;
    std::string entete;
    std::getline(f, entete);
    manifeste << f.rdbuf();
  }
  std::string ligne;
  int etapes = 0;
  while (std::getline(manifeste, ligne)) {
    std::istringstream champs(ligne);
    std::string ordre, etape, point, programme;
    std::getline(champs, ordre, '\t');
    std::getline(champs, etape, '\t');
    std::getline(champs, point, '\t');
    std::getline(champs, programme, '\t');
    const std::string nom = fs::path(programme).filename().string();
    // The walk-through builds most of its programs only when it needs them.
    if ((ordre == "finition" || ordre == "gprof") && !fs::exists(programme)) {
      continue;
    }
    const fs::path dossier = nouveau_dossier();
    const Execution e = executer(dossier, programme);
    const std::string ecrit = lire(dossier / "rapport.txt");
    fs::remove_all(dossier);
    EXPECT_TRUE(e.termine && e.statut == 0 && e.erreurs.empty())
        << nom << " (" << ordre << " order, step " << etape << ", " << point << "): status "
        << e.statut << ", stderr: " << e.erreurs;
    if (ordre == "plancher") {
      // The floor formats the same lines without the analyses: its own
      // report, whose fingerprint it prints.
      EXPECT_EQ(std::count(ecrit.begin(), ecrit.end(), '\n'), 6017) << nom;
      EXPECT_NE(e.sortie.find("Empreinte           : " + en_hexadecimal(empreinte(ecrit.c_str()))),
                std::string::npos)
          << nom << " prints another fingerprint than its report's";
      continue;
    }
    etapes++;
    EXPECT_EQ(e.sortie, banque->sortie) << nom << " (" << ordre << " order, step " << etape << ", "
                                        << point << " replaced) prints another summary than banque";
    EXPECT_TRUE(ecrit == *rapport) << nom << " (" << ordre << " order, step " << etape << ", "
                                   << point << " replaced) writes another report than banque";
  }
  EXPECT_GE(etapes, 29) << "the lists of programs are incomplete";
}

TEST_F(Programmes, AnOlderLongerReportIsTruncated) {
  EXPECT_EQ(rapport->find('x'), std::string::npos);
  EXPECT_EQ(fs::file_size(*dossier_banque / "rapport.txt"), rapport->size());
}

// ---------------------------------------------------------------- unusual settings

struct CasEnvironnement {
  const char* nom;
  const char* programme;     // "banque" or "banque_prof"
  const char* preparation;   // shell command run in the directory first
  const char* sous_dossier;  // where to run, below the directory
  Lancement lancement;
};

void PrintTo(const CasEnvironnement& cas, std::ostream* flux) {
  *flux << cas.nom;
}

class Environnements : public ::testing::TestWithParam<CasEnvironnement> {};

// The program reads no argument, environment or input: whatever the setting,
// it writes the same report and prints the same summary.
TEST_P(Environnements, SameReportAndSummary) {
  const CasEnvironnement& c = GetParam();
  const fs::path dossier = nouveau_dossier();
  ASSERT_EQ(std::system(("cd '" + dossier.string() + "' && " + c.preparation).c_str()), 0);
  const fs::path ici = dossier / c.sous_dossier;
  const std::string& programme = chemin(c.programme);

  const Execution e = executer(ici, programme, c.lancement);

  EXPECT_TRUE(e.termine);
  EXPECT_EQ(e.statut, 0);
  EXPECT_EQ(e.sortie, RESUME_ATTENDU);
  const std::string ecrit = lire(ici / "rapport.txt");
  EXPECT_EQ(std::count(ecrit.begin(), ecrit.end(), '\n'), 6017);
  EXPECT_NE(RESUME_ATTENDU.find(en_hexadecimal(empreinte(ecrit.c_str()))), std::string::npos);
  if (std::string(c.programme) == "banque") {
    EXPECT_EQ(e.erreurs, "");
  }
  fs::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(
    Banque, Environnements,
    ::testing::Values(
        CasEnvironnement{
            "WithArguments", "banque", "true", ".", {.suffixe = "--aide -v rapport.txt autre.txt"}},
        CasEnvironnement{"WithAnEmptyEnvironment", "banque", "true", ".", {.prefixe = "env -i"}},
        CasEnvironnement{"WithStandardInputClosed", "banque", "true", ".", {.suffixe = "<&-"}},
        CasEnvironnement{"FromADeepDirectory",
                         "banque",
                         "mkdir -p a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z",
                         "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z",
                         {}},
        // The platform's profiling support may complain on stderr; the
        // program's own results must not change.
        CasEnvironnement{
            "ProfiledWhereGmonOutCannotBeWritten", "banque_prof", "mkdir gmon.out", ".", {}}),
    [](const ::testing::TestParamInfo<CasEnvironnement>& cas) {
      return std::string(cas.param.nom);
    });

// ---------------------------------------------------------------- failures

struct CasEchec {
  const char* nom;
  const char* preparation;  // shell command run in the directory first
  const char* prefixe;      // before the program, e.g. to change stdout's buffering
  const char* redirection;  // of standard output, or "" to capture it
  const char* erreurs;      // the lines expected on standard error, without the program's name
  bool rapport_ecrit;
};

// Each of `lignes`, prefixed with "<programme>: ".
std::string signalees_par(const std::string& programme, const std::string& lignes) {
  std::string texte;
  for (const std::string& ligne : lignes_de(lignes)) {
    texte += programme + ": " + ligne + "\n";
  }
  return texte;
}

void PrintTo(const CasEchec& cas, std::ostream* flux) {
  *flux << cas.nom;
}

class Echecs : public ::testing::TestWithParam<std::tuple<const char*, CasEchec>> {};

TEST_P(Echecs, SummaryStillPrintedFailuresOnStderrAndStatusOne) {
  const std::string programme = std::get<0>(GetParam());
  const CasEchec& c = std::get<1>(GetParam());
  const fs::path dossier = nouveau_dossier();
  ASSERT_EQ(std::system(("cd '" + dossier.string() + "' && " + c.preparation).c_str()), 0);

  const Execution e =
      executer(dossier, chemin(programme), {.prefixe = c.prefixe, .redirection = c.redirection});

  EXPECT_TRUE(e.termine) << programme << " was killed by a signal";
  EXPECT_EQ(e.statut, 1) << programme << " must report the failure in its exit status";
  EXPECT_EQ(e.erreurs, signalees_par(programme, c.erreurs));
  if (std::string(c.redirection).empty()) {
    EXPECT_EQ(e.sortie, RESUME_ATTENDU);
  }
  if (c.rapport_ecrit) {
    const std::string ecrit = lire(dossier / "rapport.txt");
    EXPECT_EQ(std::count(ecrit.begin(), ecrit.end(), '\n'), 6017);
    EXPECT_NE(RESUME_ATTENDU.find(en_hexadecimal(empreinte(ecrit.c_str()))), std::string::npos);
  }
  fs::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(
    Programmes, Echecs,
    ::testing::Combine(
        ::testing::Values("banque", "banque_rapide"),
        ::testing::Values(CasEchec{"DirectoryNamedLikeTheReport", "mkdir rapport.txt", "", "",
                                   "rapport.txt: Is a directory", false},
                          CasEchec{"ReportOnAFullDevice", "ln -s /dev/full rapport.txt", "", "",
                                   "rapport.txt: No space left on device", false},
                          CasEchec{"SummaryOnAFullDevice", "true", "", ">/dev/full",
                                   "sortie standard: No space left on device", true},
                          // Unbuffered or line-buffered, each printf fails on its own and
                          // the final flush has nothing left to report.
                          CasEchec{"SummaryOnAFullDeviceUnbuffered", "true", "stdbuf -o0",
                                   ">/dev/full", "sortie standard: No space left on device", true},
                          CasEchec{"SummaryOnAFullDeviceLineBuffered", "true", "stdbuf -oL",
                                   ">/dev/full", "sortie standard: No space left on device", true},
                          CasEchec{"ReportAndSummaryBothFail", "ln -s /dev/full rapport.txt", "",
                                   ">/dev/full",
                                   "rapport.txt: No space left on device\n"
                                   "sortie standard: No space left on device",
                                   false},
                          CasEchec{"StandardOutputClosed", "true", "", ">&-",
                                   "sortie standard: Bad file descriptor", true})),
    [](const ::testing::TestParamInfo<Echecs::ParamType>& cas) {
      return std::string(std::get<0>(cas.param)) + "_" + std::get<1>(cas.param).nom;
    });

// An address-space limit makes the allocations fail.  The limit at which the
// program loads but cannot get its blocks depends on the platform's libraries,
// so the limit rises step by step until the program runs through; on the way,
// each allocation must have failed cleanly.
class Memoire : public ::testing::TestWithParam<const char*> {};

TEST_P(Memoire, AllocationFailuresAreReportedWithoutACrash) {
  const std::string programme = GetParam();
#ifdef BANQUE_SANITIZE
  GTEST_SKIP() << "the sanitizers need far more address space than any limit here allows";
#endif
  const fs::path dossier = nouveau_dossier();
  bool transactions_refusees = false;
  bool rapport_refuse = false;
  bool a_demarre = false;
  bool termine = false;
  for (long ko = 1024; ko <= 64 * 1024 && !termine; ko += 128) {
    const Execution e = executer(dossier, chemin(programme),
                                 {.prefixe = "prlimit --as=" + std::to_string(ko * 1024) + " --"});
    // Under the lowest limits nothing of the program runs: the loader cannot
    // map the libraries (127), or a statically linked program's C library
    // cannot set itself up and the shell reports the fault (128 + SIGSEGV).
    if (e.termine && (e.statut == 127 || e.statut == 128 + SIGSEGV) && !a_demarre) {
      continue;
    }
    a_demarre = true;
    ASSERT_TRUE(e.termine) << "killed by a signal under a limit of " << ko << " KiB";
    if (e.statut == 0) {
      EXPECT_EQ(e.sortie, RESUME_ATTENDU);
      termine = true;
      continue;
    }
    ASSERT_EQ(e.statut, 1) << "under a limit of " << ko << " KiB: " << e.erreurs;
    EXPECT_EQ(e.sortie, "");
    if (e.erreurs == programme + ": transactions: mémoire insuffisante\n") {
      transactions_refusees = true;
    } else if (e.erreurs == programme + ": rapport: mémoire insuffisante\n") {
      rapport_refuse = true;
    } else if (programme == "banque_rapide" &&
               e.erreurs == programme + ": analyses: mémoire insuffisante\n") {
      // its small working tables are on the heap
    } else {
      ADD_FAILURE() << "under a limit of " << ko << " KiB: " << e.erreurs;
    }
  }
  EXPECT_TRUE(termine);
  EXPECT_TRUE(transactions_refusees);
  // The fast program takes the records and the report in one block.
  EXPECT_TRUE(rapport_refuse || programme == "banque_rapide");
  fs::remove_all(dossier);
}

INSTANTIATE_TEST_SUITE_P(Programmes, Memoire, ::testing::Values("banque", "banque_rapide"));

}  // namespace
