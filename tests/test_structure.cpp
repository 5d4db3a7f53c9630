// The optimised banque must still run the naive code as written, whatever
// the compiler makes of it: checked on the built program's machine code.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Disassembles the built program once for the whole suite and checks properties of its machine
// code by searching the text. The listing becomes a map from demangled function name to
// instruction lines, shared by the tests through a static pointer. An empty map means that no
// listing could be had, and each test is then skipped rather than failed.
const std::string BANQUE = BANQUE_CHEMIN;

// The instructions of each function of the program, by demangled name.
class Desassemblage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fonctions = new std::map<std::string, std::vector<std::string>>;
    // Returning here leaves the map allocated but empty, which is the state SetUp tests for.
    if (std::system("command -v objdump >/dev/null 2>&1") != 0) {
      return;
    }
    const std::string commande = "objdump -d -C --no-show-raw-insn '" + BANQUE + "'";
    std::FILE* flux = popen(commande.c_str(), "r");
    if (flux == nullptr) {
      return;
    }
    // Matches a symbol's heading, such as "0000000000001139 <main>:", and captures the name
    // between the angle brackets.
    const std::regex entete("^[0-9a-f]+ <(.*)>:$");
    std::vector<std::string>* courante = nullptr;
    char tampon[4096];
    while (std::fgets(tampon, sizeof tampon, flux) != nullptr) {
      std::string ligne(tampon);
      // The newline has to go first: regex_match must consume the whole line, and the pattern ends
      // at the colon.
      if (!ligne.empty() && ligne.back() == '\n') {
        ligne.pop_back();
      }
      std::smatch nom;
      if (std::regex_match(ligne, nom, entete)) {
        // The pointer stays valid as more functions are added, since inserting into a std::map
        // does not move its elements. Lines before the first heading belong to no function and are
        // dropped.
        courante = &(*fonctions)[nom[1]];
      } else if (courante != nullptr && !ligne.empty()) {
        courante->push_back(ligne);
      }
    }
    pclose(flux);
  }
  static void TearDownTestSuite() { delete fonctions; }

  void SetUp() override {
    if (fonctions->empty()) {
      GTEST_SKIP() << "objdump (binutils) is missing or could not read " << BANQUE
                   << ": apt-get install binutils";
    }
  }

  // The instructions of `fonction` that transfer control with `instruction`
  // (call or jmp) to the first byte of `cible`.
  static int transferts(const std::string& fonction, const std::string& instruction,
                        const std::string& cible) {
    int nombre = 0;
    for (const std::string& ligne : (*fonctions)[fonction]) {
      // The tab ties the match to the start of a mnemonic, so "call" also finds "callq". The
      // closing ">" excludes targets inside the function, printed as "<name+0x1c>": an ordinary
      // loop's jump is not counted.
      if (ligne.find("\t" + instruction) != std::string::npos &&
          ligne.find("<" + cible + ">") != std::string::npos) {
        nombre++;
      }
    }
    return nombre;
  }

  static std::map<std::string, std::vector<std::string>>* fonctions;
};

std::map<std::string, std::vector<std::string>>* Desassemblage::fonctions;

const std::string RECURSION = "nb_facons_rendre(int, int)";
const std::string AJOUT = "ajouter_ligne(char*, char const*)";
const std::string LONGUEUR = "longueur(char const*)";

TEST_F(Desassemblage, EveryStepOfTheRecursionIsARealCall) {
  // Checked first because transferts looks names up with operator[], which would add an absent
  // function as an empty entry and count 0.
  ASSERT_EQ(fonctions->count(RECURSION), 1u) << RECURSION << " is not a function of " << BANQUE;
  EXPECT_EQ(transferts(RECURSION, "call", RECURSION), 2)
      << "both recursive calls must stay calls (tail calls or inlining turn the recursion "
         "into a loop)";
  EXPECT_EQ(transferts(RECURSION, "jmp", RECURSION), 0)
      << "a recursive call was turned into a jump";
  EXPECT_GE(transferts("main", "call", RECURSION), 1) << "main does not call " << RECURSION;
}

TEST_F(Desassemblage, EachAppendMeasuresTheReportWithLongueur) {
  ASSERT_EQ(fonctions->count(AJOUT), 1u) << AJOUT << " is not a function of " << BANQUE;
  ASSERT_EQ(fonctions->count(LONGUEUR), 1u) << LONGUEUR << " is not a function of " << BANQUE;
  EXPECT_EQ(transferts(AJOUT, "call", LONGUEUR), 1) << AJOUT << " does not call " << LONGUEUR;
}

TEST_F(Desassemblage, NoStrlenStandsInForTheByteCountingLoop) {
  for (const auto& [nom, instructions] : *fonctions) {
    // A substring search, so a linkage stub named "strlen@plt" is caught as well.
    ASSERT_EQ(nom.find("strlen"), std::string::npos) << "the program links " << nom;
    for (const std::string& ligne : instructions) {
      ASSERT_EQ(ligne.find("strlen"), std::string::npos)
          << "in " << nom << ": " << ligne << " (the byte-counting loop became the C library's)";
    }
  }
}

}  // namespace
